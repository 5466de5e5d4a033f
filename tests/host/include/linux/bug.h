/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: WARN_ON and BUG_ON. On the board a warning or an oops fails
 * the run, so here each one fails the test that triggered it.
 */
#ifndef QKSIM_LINUX_BUG_H
#define QKSIM_LINUX_BUG_H

#include <linux/build_bug.h>
#include <linux/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

void qksim_warn(const char *file, int line, const char *condition);

#ifdef __cplusplus
}
#endif

#define WARN_ON(condition) \
({	int __qksim_ret = !!(condition); \
	if (unlikely(__qksim_ret)) \
		qksim_warn(__FILE__, __LINE__, #condition); \
	unlikely(__qksim_ret); \
})
#define WARN_ON_ONCE(condition)	WARN_ON(condition)
#define BUG_ON(condition) \
	do { \
		if (unlikely(condition)) \
			qksim_warn(__FILE__, __LINE__, "BUG: " #condition); \
	} while (0)
#define BUG()	qksim_warn(__FILE__, __LINE__, "BUG()")

#endif /* QKSIM_LINUX_BUG_H */
