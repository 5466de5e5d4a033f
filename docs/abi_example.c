// SPDX-License-Identifier: GPL-2.0
/*
 * The device's commands from plain C: claim GPIO3_B5 (and share and be
 * refused it), drive it, read it, send an amplifier train, show a failed
 * read and cancel. Each line printed is the command and what came back.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "qk_gpio.h"

static int fd;

/* Prints the command, the ioctl's result, errno when it failed and, for
 * the commands that copy the record back, the value they wrote.
 */
static void show(const char *what, int result, const struct GpioValueInfo *v)
{
	printf("%-34s -> %2d", what, result);
	if (result < 0)
		printf(", errno %d (%s)", errno, strerror(errno));
	else if (v)
		printf(", value %u", v->value);
	printf("\n");
}

static void send(const char *what, unsigned long code, __u32 handle,
		 __u32 value)
{
	struct GpioValueInfo v = { .handle = handle, .value = value };
	int result = ioctl(fd, code, &v);

	show(what, result, _IOC_DIR(code) & _IOC_READ ? &v : NULL);
}

/* Claims group 3, line 13 for OWNER; prints the handle on success. */
static int request(const char *owner, __u32 *handle)
{
	struct GpioRequestInfo req;
	char what[40];
	int result;

	memset(&req, 0, sizeof(req));
	req.group = 3;
	req.num = 13;
	strncpy(req.aOwnerName, owner, sizeof(req.aOwnerName) - 1);
	result = ioctl(fd, QK_GPIO_REQUEST, &req);
	snprintf(what, sizeof(what), "REQUEST GPIO3_13 owner %s", owner);
	if (result < 0) {
		show(what, result, NULL);
		return result;
	}
	*handle = req.handle;
	printf("%-34s -> %2d, handle 0x%X\n", what, result, req.handle);
	return result;
}

int main(void)
{
	__u32 handle, other;

	fd = open("/dev/qk_gpio", O_RDWR);
	if (fd < 0) {
		perror("/dev/qk_gpio");
		return 3;
	}
	if (request("example", &handle) < 0)
		return 1;
	request("EXAMPLE", &handle);
	request("other", &other);

	/* Direction in bits 0-7, the output's level in bits 8-15. */
	send("DIRECTION_SET out, high (0x0101)", QK_GPIO_DIRECTION_SET,
	     handle, 0x0101);
	send("DIRECTION_GET", QK_GPIO_DIRECTION_GET, handle, 0);
	send("READ", QK_GPIO_READ, handle, 0);
	send("WRITE 0", QK_GPIO_WRITE, handle, 0);
	send("READ", QK_GPIO_READ, handle, 0);
	send("WRITE_AUDIO_AMPLIFIER 3", QK_GPIO_WRITE_AUDIO_AMPLIFIER,
	     handle, 3);
	send("READ", QK_GPIO_READ, handle, 0);
	send("READ handle 0x3E7 (no such claim)", QK_GPIO_READ, 0x3E7, 0);
	send("GROUP_READ", QK_GPIO_GROUP_READ, handle, 0);
	show("CANCEL_REQUEST", ioctl(fd, QK_GPIO_CANCEL_REQUEST, &handle),
	     NULL);
	show("CANCEL_REQUEST again",
	     ioctl(fd, QK_GPIO_CANCEL_REQUEST, &handle), NULL);
	close(fd);
	return 0;
}
