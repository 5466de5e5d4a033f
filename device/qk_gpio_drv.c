// SPDX-License-Identifier: GPL-2.0
/*
 * QkGpio: arbitrates the board's GPIO lines between kernel modules,
 * through the functions in exports/, and user space, through the misc
 * device "qk_gpio" and the files of /proc/driver/qk_gpio (device/).
 */
#include <linux/module.h>
#include <linux/printk.h>
#include "gpio_request_mgr.h"
#include "qk_gpio.h"
#include "qk_gpio_dev.h"
#include "qk_gpio_proc.h"

/* The build system passes the build stamp; __DATE__ breaks reproducibility. */
#ifndef QK_GPIO_BUILD_DATE
#error "QK_GPIO_BUILD_DATE must be set by the build"
#endif
#ifndef QK_GPIO_BUILD_TIME
#error "QK_GPIO_BUILD_TIME must be set by the build"
#endif

static int __init qk_gpio_drv_init(void)
{
	int res;

	/* What must exist before any call: commands come once the device does. */
	GpioRequestMgr_init();
	QkGpioApi_init();

	res = qk_gpio_proc_init();
	if (res)
		goto err_log;
	if (qk_gpio_dev_register()) {
		res = -1;
		goto err_remove_proc;
	}
	qk_gpio_proc_loaded();

	printk(KERN_DEFAULT "@qk_gpio_drv_init()[Compiled: %s %s] <OK>!\n",
	       QK_GPIO_BUILD_DATE, QK_GPIO_BUILD_TIME);
	return 0;

err_remove_proc:
	qk_gpio_proc_exit();
err_log:
	printk(KERN_DEFAULT "@qk_gpio_drv_init()[Compiled: %s %s] <Failed>!\n",
	       QK_GPIO_BUILD_DATE, QK_GPIO_BUILD_TIME);
	return res;
}

static void __exit qk_gpio_drv_exit(void)
{
	qk_gpio_dev_unregister();
	qk_gpio_proc_exit();
	QkGpioApi_destroy();
	printk(KERN_DEFAULT "qk_gpio_drv_exit() OK!\n");
}

module_init(qk_gpio_drv_init);
module_exit(qk_gpio_drv_exit);

MODULE_DESCRIPTION("GPIO line arbitration between kernel modules and user space");
MODULE_LICENSE("GPL");
