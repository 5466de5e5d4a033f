// SPDX-License-Identifier: GPL-2.0
/*
 * The kernel services that the stand-in headers declare, as C functions
 * that hand each call to the simulated kernel.
 */
#include "kernel_sim.h"

#include <linux/bug.h>
#include <linux/delay.h>
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/lockdep.h>
#include <linux/printk.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "qk_demux.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using qksim::DelayKind;
using qksim::Service;
using qksim::sim;

namespace {

std::string formatted(const char *fmt, va_list args)
{
	va_list again;

	va_copy(again, args);
	const int length = std::vsnprintf(nullptr, 0, fmt, again);
	va_end(again);

	std::string text(length > 0 ? length : 0, '\0');
	std::vsnprintf(text.data(), text.size() + 1, fmt, args);
	return text;
}

} // namespace

extern "C" {

int printk(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	std::string text = formatted(fmt, args);
	va_end(args);

	const int length = text.size();
	sim().log.append({ std::move(text), sim().note(Service::printk) });
	return length;
}

int vscnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	const int wanted = std::vsnprintf(buf, size, fmt, args);

	if (wanted < 0 || size == 0)
		return 0;
	return static_cast<size_t>(wanted) < size ? wanted : size - 1;
}

int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	const int length = vscnprintf(buf, size, fmt, args);
	va_end(args);
	return length;
}

ssize_t strscpy(char *dest, const char *src, size_t count)
{
	size_t length;

	if (count == 0)
		return -E2BIG;
	length = strnlen(src, count);
	if (length == count) {
		std::memcpy(dest, src, count - 1);
		dest[count - 1] = '\0';
		return -E2BIG;
	}
	std::memcpy(dest, src, length + 1);
	return length;
}

ssize_t strscpy_pad(char *dest, const char *src, size_t count)
{
	const ssize_t result = strscpy(dest, src, count);

	if (count) {
		const size_t used = std::strlen(dest) + 1;

		std::memset(dest + used, 0, count - used);
	}
	return result;
}

void qksim_warn(const char *file, int line, const char *condition)
{
	sim().violations.add(std::string("WARN_ON(") + condition + ") at " +
			     file + ":" + std::to_string(line));
}

void qksim_might_sleep(const char *file, int line)
{
	sim().note(Service::might_sleep);
	sim().mightSleep(std::string("might_sleep() at ") + file + ":" +
			 std::to_string(line));
}

/* Interrupts and locks. */

unsigned long qksim_local_irq_save(void)
{
	return sim().cpu.localIrqSave();
}

void qksim_local_irq_restore(unsigned long flags)
{
	sim().cpu.localIrqRestore(flags);
}

void qksim_local_irq_disable(void)
{
	sim().cpu.localIrqDisable();
}

void qksim_local_irq_enable(void)
{
	sim().cpu.localIrqEnable();
}

int qksim_irqs_disabled(void)
{
	return sim().cpu.irqsMasked();
}

void qksim_spin_lock_init(spinlock_t *lock, const char *name)
{
	lock->owner = 0;
	lock->name = name;
}

void qksim_spin_lock(spinlock_t *lock)
{
	sim().cpu.spinLock(lock);
}

void qksim_spin_unlock(spinlock_t *lock)
{
	sim().cpu.spinUnlock(lock);
}

unsigned long qksim_spin_lock_irqsave(spinlock_t *lock)
{
	return sim().cpu.spinLockIrqSave(lock);
}

void qksim_spin_unlock_irqrestore(spinlock_t *lock, unsigned long flags)
{
	sim().cpu.spinUnlockIrqRestore(lock, flags);
}

int qksim_atomic_dec_and_lock(atomic_t *atomic, spinlock_t *lock)
{
	if (atomic_add_unless(atomic, -1, 1))
		return 0;
	sim().cpu.spinLock(lock);
	if (atomic_dec_and_test(atomic))
		return 1;
	sim().cpu.spinUnlock(lock);
	return 0;
}

int qksim_atomic_dec_and_lock_irqsave(atomic_t *atomic, spinlock_t *lock,
				      unsigned long *flags)
{
	unsigned long saved;

	if (atomic_add_unless(atomic, -1, 1))
		return 0;
	saved = sim().cpu.spinLockIrqSave(lock);
	if (atomic_dec_and_test(atomic)) {
		*flags = saved;
		return 1;
	}
	sim().cpu.spinUnlockIrqRestore(lock, saved);
	return 0;
}

void qksim_lockdep_assert_held(const spinlock_t *lock, const char *file,
			       int line)
{
	sim().cpu.assertHeld(lock, file, line);
}

void qksim_lockdep_assert_irqs(int disabled, const char *file, int line)
{
	if (sim().cpu.irqsMasked() != !!disabled)
		sim().violations.add(std::string("interrupts expected ") +
				     (disabled ? "masked" : "enabled") +
				     " at " + file + ":" +
				     std::to_string(line));
}

/* The heap. */

void *kmalloc(size_t size, gfp_t flags)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::kmalloc);

	if (kernel.cpu.lockHeld())
		kernel.violations.add("memory allocated with a spinlock held");
	if (gfpflags_allow_blocking(flags))
		kernel.mightSleep("a GFP_KERNEL allocation");
	return kernel.heap.allocate(context, size, flags);
}

void *kzalloc(size_t size, gfp_t flags)
{
	return kmalloc(size, flags | __GFP_ZERO);
}

void *kcalloc(size_t n, size_t size, gfp_t flags)
{
	return kmalloc_array(n, size, flags | __GFP_ZERO);
}

void *kmalloc_array(size_t n, size_t size, gfp_t flags)
{
	if (size && n > SIZE_MAX / size)
		return nullptr;
	return kmalloc(n * size, flags);
}

void kfree(const void *block)
{
	auto &kernel = sim();

	kernel.note(Service::kfree);
	if (block && !kernel.heap.release(block))
		kernel.violations.add("kfree() of a block that is not "
				      "allocated");
}

/* The current task. */

struct task_struct *qksim_current(void)
{
	return sim().tasks.current();
}

char *qksim_get_task_comm(char *buf, size_t buf_size, struct task_struct *tsk)
{
	std::strncpy(buf, tsk->comm, buf_size);
	buf[buf_size - 1] = '\0';
	return buf;
}

/* Delays. */

void usleep_range(unsigned long min, unsigned long max)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::usleep_range);

	kernel.mightSleep("usleep_range()");
	kernel.clock.sleep(context, DelayKind::usleepRange, min, max,
			   min * 1000);
}

void msleep(unsigned int msecs)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::msleep);

	kernel.mightSleep("msleep()");
	kernel.clock.sleep(context, DelayKind::msleep, msecs, msecs,
			   msecs * 1000000ull);
}

void udelay(unsigned long usecs)
{
	const auto context = sim().note(Service::udelay);

	sim().clock.busyWait(context, DelayKind::udelay, usecs, usecs * 1000);
}

void ndelay(unsigned long nsecs)
{
	const auto context = sim().note(Service::ndelay);

	sim().clock.busyWait(context, DelayKind::ndelay, nsecs, nsecs);
}

void mdelay(unsigned long msecs)
{
	const auto context = sim().note(Service::mdelay);

	sim().clock.busyWait(context, DelayKind::mdelay, msecs,
			     msecs * 1000000ull);
}

/* GPIO lines. */

int gpio_request(unsigned int gpio, const char *label)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::gpio_request);

	kernel.mightSleep("gpio_request()");
	return kernel.gpio.request(context, gpio, label);
}

void gpio_free(unsigned int gpio)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::gpio_free);

	kernel.mightSleep("gpio_free()");
	kernel.gpio.free(context, gpio);
}

struct gpio_desc *gpio_to_desc(unsigned int gpio)
{
	sim().note(Service::gpio_to_desc);
	return sim().gpio.toDesc(gpio);
}

int gpiod_get_raw_value(const struct gpio_desc *desc)
{
	const auto context = sim().note(Service::gpiod_get_raw_value);

	return sim().gpio.getRawValue(context, desc);
}

void gpiod_set_raw_value(struct gpio_desc *desc, int value)
{
	const auto context = sim().note(Service::gpiod_set_raw_value);

	sim().gpio.setRawValue(context, desc, value);
}

int gpiod_direction_input(struct gpio_desc *desc)
{
	const auto context = sim().note(Service::gpiod_direction_input);

	return sim().gpio.directionInput(context, desc);
}

int gpiod_direction_output_raw(struct gpio_desc *desc, int value)
{
	const auto context = sim().note(Service::gpiod_direction_output_raw);

	return sim().gpio.directionOutputRaw(context, desc, value);
}

int gpiod_get_direction(struct gpio_desc *desc)
{
	const auto context = sim().note(Service::gpiod_get_direction);

	return sim().gpio.getDirection(context, desc);
}

/* User memory. */

unsigned long copy_from_user(void *to, const void __user *from,
			     unsigned long n)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::copy_from_user);

	kernel.mightSleep("copy_from_user()");
	return kernel.user.copyFromUser(context, to,
					reinterpret_cast<std::uintptr_t>(from),
					n);
}

unsigned long copy_to_user(void __user *to, const void *from, unsigned long n)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::copy_to_user);

	kernel.mightSleep("copy_to_user()");
	return kernel.user.copyToUser(context,
				      reinterpret_cast<std::uintptr_t>(to),
				      from, n);
}

/* The pin-mux module. */

int QkDemuxApi_request(struct DemuxRequestInfo *pInfo, int isKernel)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::demux_request);

	kernel.mightSleep("QkDemuxApi_request()");
	return kernel.demux.request(context, pInfo, isKernel);
}

int QkDemuxApi_cancelRequest(struct DemuxRequestInfo *pInfo)
{
	auto &kernel = sim();
	const auto context = kernel.note(Service::demux_cancel);

	kernel.mightSleep("QkDemuxApi_cancelRequest()");
	return kernel.demux.cancel(context, pInfo);
}

} // extern "C"
