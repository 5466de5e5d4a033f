// SPDX-License-Identifier: GPL-2.0
/*
 * The life cycle of a claim. A request claims the pin's function from
 * QkDemux, requests the line and inserts a record; cancel ends the claim,
 * and so do clear and teardown for the claims nobody holds; a retire gives
 * an ended claim's line and pin-mux claim back and removes its record.
 *
 * Line operations that do not sleep use a record without a hold, counted
 * as readers (gpio_readers.c), so a retire first waits for the readers
 * that may still use the record: none, or one a few instructions from its
 * end. Cancel, clear and teardown retire what they end before they
 * return, so that the line is free when they do. A work item retires a
 * record whose last hold an operation put, since operations may not
 * sleep, unless a request comes first: it retires what is pending itself,
 * so that it finds the line free.
 */
#include <linux/err.h>
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/kernel.h>
#include <linux/list.h>
#include <linux/lockdep.h>
#include <linux/mm.h>
#include <linux/mutex.h>
#include <linux/pid.h>
#include <linux/printk.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/workqueue.h>
#include "gpio_claim.h"
#include "gpio_claim_list.h"
#include "gpio_demux.h"
#include "gpio_pin.h"
#include "gpio_readers.h"
#include "gpio_request_node.h"
#include "gpio_request_mgr.h"
#include "gpio_text.h"
#include "gpio_watch.h"
#include "qk_gpio_compat.h"
#define CREATE_TRACE_POINTS
#include "qk_gpio_trace.h"

/* The consumer label of every line this module requests. */
#define QK_GPIO_LINE_LABEL	"QkGpioApi_request"

/*
 * The claims lock. Serializes the making of claims and the giving back of
 * their lines: a request from its pin-mux claim to its insert, and a
 * retire from its line's free to its pin-mux release. So a request of a
 * pin that another request is claiming finds that claim, and a new
 * claim's pin function is never undone by the release of an old claim of
 * the same pin. Every change of the claims is posted under it, so the
 * listing and a new watch take it to copy the claims as they stood at one
 * moment, a few records at a time; QkGpioApi_init() takes it so that no
 * request is between its handle and its listing. Taken before the registry lock, never
 * under it. The retire work takes it: nobody may wait for that work while
 * holding it. The wait for the readers is done under it: they take no lock.
 */
static DEFINE_MUTEX(GpioClaim_lock);

static void GpioClaim_retireLater(struct work_struct *work);
static DECLARE_WORK(GpioClaim_retireWork, GpioClaim_retireLater);

/*
 * Gives back the line and the pin-mux claim of an ended claim's record,
 * unlinked, that no line operation can use any more, and removes it,
 * posting @kind.
 */
static void GpioClaim_retire(struct GpioRequestNode *node,
			     enum GpioClaimEventKind kind)
{
	lockdep_assert_held(&GpioClaim_lock);

	trace_qk_gpio_retire(&node->claim.req, node->claim.isKernel, 0, 0);
	/* No watch's handler may run once the line is given back. */
	GpioWatch_claimEnded(node);
	gpio_free(desc_to_gpio(node->desc));
	GpioDemux_cancelDemux(&node->claim.req);
	GpioRequestMgr_remove(node, kind);
}

/* Retires each record linked through its @link to @pRecords. */
static void GpioClaim_retireList(struct list_head *pRecords,
				 enum GpioClaimEventKind kind)
{
	struct GpioRequestNode *node, *next;

	list_for_each_entry_safe(node, next, pRecords, link) {
		list_del(&node->link);
		GpioClaim_retire(node, kind);
	}
}

/*
 * Retires the records of claims that just ended, linked through their
 * @link, once no line operation can still use them.
 */
static void GpioClaim_retireEnded(struct list_head *pEnded,
				  enum GpioClaimEventKind kind)
{
	struct GpioRequestNode *node;

	lockdep_assert_held(&GpioClaim_lock);

	if (list_empty(pEnded))
		return;
	list_for_each_entry(node, pEnded, link)
		GpioRequestMgr_unpublish(node);
	GpioReaders_wait();
	GpioClaim_retireList(pEnded, kind);
}

/*
 * Retires the records whose last hold an operation put after their claim
 * ended: their releases.
 */
static void GpioClaim_retirePending(void)
{
	LIST_HEAD(retiring);

	lockdep_assert_held(&GpioClaim_lock);

	if (!GpioRequestMgr_takeRetires(&retiring))
		return;
	GpioReaders_wait();
	GpioClaim_retireList(&retiring, GPIO_CLAIM_RELEASED);
}

static void GpioClaim_retireLater(struct work_struct __always_unused *work)
{
	mutex_lock(&GpioClaim_lock);
	GpioClaim_retirePending();
	mutex_unlock(&GpioClaim_lock);
}

/**
 * GpioClaim_flushRetires() - wait for the retires left to the work item
 *
 * The caller must not hold the claims lock. May sleep.
 */
void GpioClaim_flushRetires(void)
{
	lockdep_assert_not_held(&GpioClaim_lock);

	flush_work(&GpioClaim_retireWork);
}

/**
 * GpioClaim_get() - get a hold on the claim that has a handle
 * @handle: the claim's handle
 *
 * A held claim's line stays requested until the hold is put with
 * GpioClaim_put(), even when the claim ends meanwhile. Claims that have
 * ended are not found. Takes no lock and does not sleep.
 *
 * Return: the record, or NULL if no claim has this handle.
 */
struct GpioRequestNode *GpioClaim_get(u32 handle)
{
	struct GpioRequestNode *node = GpioRequestMgr_get(handle);

	/* Ended before the hold was had: the claim is gone for us. */
	if (node && GpioRequestMgr_isEnded(node)) {
		GpioClaim_put(node);
		return NULL;
	}
	return node;
}

/**
 * GpioClaim_put() - put a hold that GpioClaim_get() gave
 * @node: the held record
 *
 * Putting the last hold of a claim that ended meanwhile leaves its retire
 * to the work item. Does not sleep.
 */
void GpioClaim_put(struct GpioRequestNode *node)
{
	if (GpioRequestMgr_put(node))
		schedule_work(&GpioClaim_retireWork);
}

/* Logs the claim of another owner that a request met on its pin. */
static void GpioClaim_logConflict(const struct GpioRequestInfo *req,
				  const struct GpioClaimCopy *conflict)
{
	char old[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];
	char new[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];

	printk(KERN_DEFAULT "@GpioRequestMgr_find(), Conflict, Gpio%d_%d, OwnerName(Old vs New):%s vs %s\n",
	       req->group, req->num,
	       GpioText_escape(old, conflict->claim.req.aOwnerName,
			       sizeof(conflict->claim.req.aOwnerName), 0),
	       GpioText_escape(new, req->aOwnerName, sizeof(req->aOwnerName),
			       0));
	GpioRequestNode_print("GpioRequestMgr_find()", &conflict->claim);
}

/*
 * Makes or joins the claim of @req, a copy that nobody else can change,
 * with the claims lock held: another request of the same pin cannot come
 * between the search for a claim and the insert of a new one.
 */
static int GpioClaim_make(struct GpioRequestInfo *req, int isKernel)
{
	struct GpioClaimCopy conflict;
	struct GpioRequestNode *node;
	bool conflicts;
	u32 handle;
	int gpio;
	int res;

	lockdep_assert_held(&GpioClaim_lock);

	if (GpioDemux_demux(req, isKernel)) {
		printk(KERN_DEFAULT "at QkGpioApi_request() GpioDemux_demux() Failed: GPIO%d_%d!\n",
		       req->group, req->num);
		trace_qk_gpio_request(req, isKernel, QK_GPIO_REFUSED_PINMUX, 0);
		return -1;
	}

	res = GpioRequestMgr_find(req, &handle, &conflict);
	if (!res) {
		req->handle = handle;
		trace_qk_gpio_request(req, isKernel, QK_GPIO_SHARED, 0);
		return 0;
	}
	conflicts = res == -EBUSY;
	if (conflicts)
		GpioClaim_logConflict(req, &conflict);

	gpio = GpioMapNum(req->group, req->num);
	if (gpio < 0) {
		trace_qk_gpio_request(req, isKernel, QK_GPIO_REFUSED_RANGE, 0);
		return -1;
	}

	res = gpio_request(gpio, QK_GPIO_LINE_LABEL);
	if (res) {
		printk(KERN_DEFAULT "at QkGpioApi_request() gpio_request() Failed: GPIO%d_%d, res: %d!\n",
		       req->group, req->num, res);
		trace_qk_gpio_request(req, isKernel,
				      conflicts ? QK_GPIO_REFUSED_HELD :
						  QK_GPIO_REFUSED_BUSY,
				      res);
		/*
		 * A line refused for want of memory is nobody's: give the
		 * pin-mux claim back as the other memory failures do. A
		 * line refused because it is held keeps the pin-mux claim,
		 * whose release could undo the holder's pin function.
		 */
		if (res == -ENOMEM)
			GpioDemux_cancelDemux(req);
		return -1;
	}

	node = kzalloc(sizeof(*node), GFP_KERNEL);
	if (!node)
		goto err_free_line;

	node->claim.tgid = task_tgid_nr(current);
	node->claim.pid = task_pid_nr(current);
	node->claim.tgidRef = get_task_pid(current, PIDTYPE_TGID);
	node->claim.pidRef = get_task_pid(current, PIDTYPE_PID);
	get_task_comm(node->claim.process, current);
	node->claim.isKernel = isKernel;
	node->claim.req = *req;
	node->desc = gpio_to_desc(gpio);
	node->canSleep = gpiod_cansleep(node->desc);
	if (GpioRequestMgr_insert(node))
		goto err_free_node;
	req->handle = node->claim.req.handle;
	trace_qk_gpio_request(req, isKernel, QK_GPIO_GRANTED, 0);
	return 0;

err_free_node:
	put_pid(node->claim.tgidRef);
	put_pid(node->claim.pidRef);
	kfree(node);
err_free_line:
	printk(KERN_DEFAULT "at QkGpioApi_request() kmalloc Failed: GPIO%d_%d!\n",
	       req->group, req->num);
	/*
	 * No record would name the line or the pin-mux claim, so nothing
	 * could give them back. The line was free, so no other claim of the
	 * pin has a pin function that the release could undo.
	 */
	gpio_free(gpio);
	GpioDemux_cancelDemux(req);
	trace_qk_gpio_request(req, isKernel, QK_GPIO_REFUSED_NOMEM, 0);
	return -ENOMEM;
}

/**
 * GpioClaim_request() - make the claim of a request, or join a standing one
 * @req: the request, a copy that nobody else changes; receives the handle
 * @isKernel: the caller kind, kept with the claim and handed to QkDemux
 *
 * A claim that has just ended may still hold its line and pin-mux claim:
 * they are given back first, so that the request finds the line free.
 * Requests run one at a time, so two requests of one pin and owner share
 * one claim whatever their timing. May sleep.
 *
 * Return: 0 with @req->handle set; -1 if QkDemux or the GPIO library
 * refused or the pin is out of range; -12 if no memory was left.
 */
int GpioClaim_request(struct GpioRequestInfo *req, int isKernel)
{
	int res;

	might_sleep();

	mutex_lock(&GpioClaim_lock);
	GpioClaim_retirePending();
	res = GpioClaim_make(req, isKernel);
	mutex_unlock(&GpioClaim_lock);
	return res;
}

/**
 * GpioClaim_cancel() - end the claim that has a handle
 * @handle: the claim's handle
 *
 * The claim is no longer found. If nobody holds it, its line and pin-mux
 * claim are given back before this returns; otherwise the refusal is
 * logged and the last holder's put leaves it to the retire work. May
 * sleep.
 *
 * Return: 0 when the claim was ended; -1 if no claim has @handle.
 */
int GpioClaim_cancel(u32 handle)
{
	struct GpioRequestNode *node;
	struct GpioClaimCopy busy;
	LIST_HEAD(ended);

	might_sleep();

	mutex_lock(&GpioClaim_lock);
	node = GpioRequestMgr_end(handle, &busy);
	if (!IS_ERR(node)) {
		trace_qk_gpio_cancel(&node->claim.req, node->claim.isKernel, 0,
				     0);
		list_add(&node->link, &ended);
		GpioClaim_retireEnded(&ended, GPIO_CLAIM_CANCELLED);
	}
	mutex_unlock(&GpioClaim_lock);

	if (PTR_ERR(node) == -ENOENT) {
		printk(KERN_DEFAULT "at QkGpioApi_cancelRequest() Gpio is not Occupied, handle: 0x%lX!\n",
		       (unsigned long)handle);
		return -1;
	}
	if (PTR_ERR(node) == -EBUSY) {
		trace_qk_gpio_cancel(&busy.claim.req, busy.claim.isKernel, 1, 0);
		printk(KERN_DEFAULT "at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n");
		GpioRequestNode_print("GpioRequestMgr_delete()", &busy.claim);
	}
	return 0;
}

/**
 * GpioClaim_clear() - end and retire the claims made with caller kind 0
 *
 * Held claims stay, and so do the claims of other caller kinds. May sleep.
 */
void GpioClaim_clear(void)
{
	LIST_HEAD(ended);

	mutex_lock(&GpioClaim_lock);
	GpioRequestMgr_endDeviceClaims(&ended);
	GpioClaim_retireEnded(&ended, GPIO_CLAIM_CLEARED);
	mutex_unlock(&GpioClaim_lock);
}

/**
 * GpioClaim_forgetAll() - start with an empty registry
 *
 * The retires that holders left are done first; then every claim that
 * had not ended is forgotten (GpioRequestMgr_forgetAll()). Waits for the
 * requests, cancels and retires under way. May sleep.
 */
void GpioClaim_forgetAll(void)
{
	might_sleep();

	mutex_lock(&GpioClaim_lock);
	GpioClaim_retirePending();
	GpioRequestMgr_forgetAll();
	mutex_unlock(&GpioClaim_lock);
}

/**
 * GpioClaim_destroy() - end and retire the unheld claims, logging each
 *
 * Every claim is logged, newest first, and the held ones are reported
 * busy and stay. The lines and pin-mux claims of the records that
 * QkGpioApi_init() forgot are given back too, without a line or a change
 * (their end was posted when they were forgotten). Waits for the retires
 * that holders left to the work item. May sleep.
 */
void GpioClaim_destroy(void)
{
	struct GpioClaimCopy copies[GPIO_REQUEST_DUMP_BATCH];
	unsigned int count;
	u64 seq = U64_MAX;
	LIST_HEAD(ended);

	mutex_lock(&GpioClaim_lock);
	while ((count = GpioRequestMgr_endBatch(&seq, copies,
						ARRAY_SIZE(copies), &ended)))
		GpioRequestNode_dumpEnded(copies, count);
	GpioRequestMgr_takeForgotten(&ended);
	GpioClaim_retireEnded(&ended, GPIO_CLAIM_CLEARED);
	mutex_unlock(&GpioClaim_lock);

	GpioClaim_flushRetires();
}

/**
 * GpioClaim_present() - hand a subscriber the claims as they stand
 * @subscriber: the taker; only its @notify is used
 *
 * It gets a present record per claim, oldest first, then a synced record:
 * the changes up to it made exactly these claims. Under the claims lock,
 * under which every change is posted, a few records to a section of the
 * registry lock, so that interrupts stay masked no longer than for one
 * batch of the dump, whatever the number of claims. Waits for the claims
 * lock unless the caller is killed. May sleep.
 *
 * Return: 0, or -EINTR if the caller was killed while it waited.
 */
int GpioClaim_present(struct GpioClaimSubscriber *subscriber)
{
	u64 after = 0;

	if (mutex_lock_killable(&GpioClaim_lock))
		return -EINTR;
	while (GpioRequestMgr_presentBatch(subscriber, &after,
					   GPIO_REQUEST_DUMP_BATCH))
		;
	GpioRequestMgr_presentSynced(subscriber);
	mutex_unlock(&GpioClaim_lock);
	return 0;
}

/*
 * Takes the claims standing, then the synced record, in order, under the
 * registry lock: counts them all, and keeps those it has room for, with
 * the ids as the reader's PID namespace sees them.
 */
static void GpioClaim_collectOne(struct GpioClaimSubscriber *collector,
				 const struct GpioClaimEvent *event)
{
	struct GpioClaimStanding *standing =
		container_of(collector, struct GpioClaimStanding, collector);
	struct GpioClaimEvent *record;

	if (standing->count < standing->room) {
		record = &standing->records[standing->count];
		*record = *event;
		GpioClaimList_translateIds(&record->claim, standing->ns);
	}
	standing->count++;
}

/**
 * GpioClaim_collect() - copy the claims as they stand
 * @standing: receives the records; free them with kvfree()
 * @ns: the reader's PID namespace: the records give the ids as it sees
 *	them, 0 for a task outside it
 *
 * Collects into room for the claims counted now, and again into more room
 * when claims came meanwhile. Each claim holds a line, so that ends. The
 * memory is charged to the caller. Waits for the claims lock unless the
 * caller is killed. May sleep.
 *
 * Return: 0; -ENOMEM if no memory was left; -EINTR if the caller was
 * killed while it waited.
 */
int GpioClaim_collect(struct GpioClaimStanding *standing,
		      struct pid_namespace *ns)
{
	unsigned int room = GpioRequestMgr_claimCount() + 1;
	int res;

	standing->collector.notify = GpioClaim_collectOne;
	standing->ns = ns;
	for (;;) {
		standing->records = kvmalloc_array(room,
						   sizeof(*standing->records),
						   GFP_KERNEL_ACCOUNT);
		if (!standing->records)
			return -ENOMEM;
		standing->room = room;
		standing->count = 0;
		res = GpioClaim_present(&standing->collector);
		if (!res && standing->count <= room)
			return 0;
		kvfree(standing->records);
		standing->records = NULL;
		if (res)
			return res;
		room = standing->count;
	}
}
