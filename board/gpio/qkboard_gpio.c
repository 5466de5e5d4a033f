// SPDX-License-Identifier: GPL-2.0
/*
 * The emulated board's GPIO controller: five banks of 32 lines, GPIO0 to
 * GPIO4, at global line numbers 0 to 159 (bank N starts at 32 * N).
 *
 * The lines drive nothing. Each keeps a direction, the level it drives as
 * an output and the level it reads as an input; debugfs shows them all and
 * lets a test drive an input high or low from the outside (or leave it
 * undriven), start a train of edges on it, or make the line's read and
 * direction calls fail.
 *
 * The controller is an interrupt controller too, with an irq domain of its
 * own: each edge of an input is raised in hard interrupt context from a
 * hard hrtimer, or, on a sleeping controller, as a nested threaded
 * interrupt from the controller's own thread, as an expander's driver
 * raises it after reading its status over the bus. A sleeping controller
 * queues each edge with the level it captured, as an expander with an
 * interrupt capture register does, and raises one nested interrupt per
 * edge: a read of the line from its handler gets that level, so edges
 * that come closer than the bus keeps up with are each told, in order, and
 * none is joined to the next. Bank GPIO4 holds the
 * lines with extras: GPIO4_0..7 debounce in hardware and have bias,
 * GPIO4_8..15 have bias only, GPIO4_16..23 have no interrupt; every other
 * line has an interrupt but neither debounce nor bias.
 *
 * By default the state is kept under a spinlock and the callbacks never
 * sleep, so consumers may set values with interrupts masked. With the
 * module parameter sleeping=1 the controller behaves as an I2C or SPI
 * expander's driver does: gpiolib is told that it may sleep (can_sleep),
 * the state is kept under a mutex, and every callback sleeps for a short
 * bus transfer under it.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/bits.h>
#include <linux/debugfs.h>
#include <linux/delay.h>
#include <linux/err.h>
#include <linux/gpio/driver.h>
#include <linux/hrtimer.h>
#include <linux/irq.h>
#include <linux/irqdomain.h>
#include <linux/kernel.h>
#include <linux/kthread.h>
#include <linux/mm.h>
#include <linux/ktime.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/mutex.h>
#include <linux/pinctrl/pinconf-generic.h>
#include <linux/sched.h>
#include <linux/seq_file.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#define QKBOARD_GPIO_BANKS		5
#define QKBOARD_GPIO_BANK_LINES		32
#define QKBOARD_GPIO_LINES		(QKBOARD_GPIO_BANKS * QKBOARD_GPIO_BANK_LINES)

/* A sleeping controller's bus transfer, once per callback. */
#define QKBOARD_GPIO_TRANSFER_MIN_US	20
#define QKBOARD_GPIO_TRANSFER_MAX_US	50

/* The bank of the lines with debounce, bias or no interrupt. */
#define QKBOARD_GPIO_TEST_BANK		4
#define QKBOARD_GPIO_DEBOUNCE_LINES	8	/* offsets 0..7 */
#define QKBOARD_GPIO_BIAS_LINES		16	/* offsets 0..15 */
#define QKBOARD_GPIO_NO_IRQ_FIRST	16	/* offsets 16..23 */
#define QKBOARD_GPIO_NO_IRQ_LAST	23

/* What a debugfs write of "N z" means: the line is driven by nobody. */
#define QKBOARD_GPIO_UNDRIVEN		2

/* A train's edges come at least this far apart, and at most a second. */
#define QKBOARD_GPIO_TRAIN_MIN_NS	5000
#define QKBOARD_GPIO_TRAIN_MAX_NS	NSEC_PER_SEC

/* The newest edges the controller keeps for debugfs. */
#define QKBOARD_GPIO_EDGE_LOG		1024

/*
 * The edges a sleeping controller captures for its thread, as an
 * expander's FIFO holds them (a power of 2): when edges come faster than
 * the thread raises them for longer than this, the newest are lost.
 */
#define QKBOARD_GPIO_NESTED_QUEUE	64

/* Read once, when the banks are registered: the parameter is read-only. */
static bool sleeping;
module_param(sleeping, bool, 0444);
MODULE_PARM_DESC(sleeping,
		 "behave as a bus expander: can_sleep, a mutex, a sleep in each callback");

/**
 * struct qkboard_gpio_bank - one bank of 32 lines
 * @chip: the bank's gpio_chip
 * @output: bit set when the line is an output
 * @driven: level each line drives as an output
 * @fault: per line, 0 or the negative errno that its get, get_direction,
 *	direction_input and direction_output calls return
 *
 * @output, @driven and @fault are protected by the banks' lock:
 * qkboard_gpio_spinlock, or qkboard_gpio_mutex on a sleeping controller
 * (qkboard_gpio_locked()).
 */
struct qkboard_gpio_bank {
	struct gpio_chip chip;
	u32 output;
	u32 driven;
	int fault[QKBOARD_GPIO_BANK_LINES];
};

enum qkboard_gpio_bias {
	QKBOARD_GPIO_BIAS_DISABLED,
	QKBOARD_GPIO_BIAS_PULL_UP,
	QKBOARD_GPIO_BIAS_PULL_DOWN,
};

/* The edges an input stage has seen and not yet raised. */
#define QKBOARD_GPIO_EDGE_RISING	BIT(0)
#define QKBOARD_GPIO_EDGE_FALLING	BIT(1)

/**
 * struct qkboard_gpio_input - the input stage and interrupt of one line
 * @edge: hard timer that raises the latched edges, or ends a debounce
 * @train: hard timer that makes the next edge of a train
 * @line: the global line
 * @virq: the line's interrupt, 0 for a line without one
 * @drive: what the outside drives: 0, 1 or QKBOARD_GPIO_UNDRIVEN
 * @bias: the line's bias, which an undriven line reads
 * @pin: the level at the pin: @drive, or the bias's when undriven
 * @seen: the level the input stage shows: @pin once it held for @debounce
 * @latched: QKBOARD_GPIO_EDGE_* bits of edges not yet raised; on a
 *	sleeping controller, of those that came while masked only (the
 *	others are queued one by one)
 * @irq_type: IRQ_TYPE_EDGE_* that raise the interrupt; 0 raises none
 * @masked: the interrupt is masked (edges stay latched)
 * @retrigger: raise the interrupt once more, edge or not
 * @debouncing: @edge runs for a debounce period
 * @debounce: hardware debounce period, 0 for none
 * @train_left: edges of the train still to come
 * @train_period: time between two edges of the train
 *
 * Every field but the timers, @line and @virq is protected by
 * qkboard_gpio_input_lock, a raw spinlock: the hard timers, the irq_chip
 * callbacks (under the interrupt descriptor's raw lock) and consumers'
 * hard handlers reach it.
 */
struct qkboard_gpio_input {
	struct hrtimer edge;
	struct hrtimer train;
	unsigned int line;
	unsigned int virq;
	u8 drive;
	u8 bias;
	u8 pin;
	u8 seen;
	u8 latched;
	u8 irq_type;
	bool masked;
	bool retrigger;
	bool debouncing;
	ktime_t debounce;
	unsigned int train_left;
	u64 train_period;
};

/* One edge of the input stage, as debugfs's edges file lists it. */
struct qkboard_gpio_edge_record {
	u64 seqno;
	u64 time_ns;
	u16 line;
	u8 level;
};

/* One edge on its way to a sleeping controller's thread. */
struct qkboard_gpio_nested_edge {
	u16 line;
	u8 level;
};

/**
 * struct qkboard_gpio_nested_queue - a sleeping controller's pending edges
 * @edges: the edges not yet raised, oldest first, from @head
 * @head: the oldest edge
 * @count: the edges queued; when the queue is full a new edge is lost, as
 *	a controller's capture FIFO loses it
 *
 * Protected by qkboard_gpio_input_lock.
 */
struct qkboard_gpio_nested_queue {
	struct qkboard_gpio_nested_edge edges[QKBOARD_GPIO_NESTED_QUEUE];
	unsigned int head;
	unsigned int count;
};

/**
 * struct qkboard_gpio_edge_log - the newest edges of every line
 * @records: a ring of the newest QKBOARD_GPIO_EDGE_LOG edges
 * @count: edges since load or the last clear; the newest is at
 *	(@count - 1) % QKBOARD_GPIO_EDGE_LOG
 *
 * Protected by qkboard_gpio_input_lock.
 */
struct qkboard_gpio_edge_log {
	struct qkboard_gpio_edge_record records[QKBOARD_GPIO_EDGE_LOG];
	u64 count;
};

/* Protect the banks' lines: the spinlock by default, the mutex if sleeping. */
static DEFINE_SPINLOCK(qkboard_gpio_spinlock);
static DEFINE_MUTEX(qkboard_gpio_mutex);
static struct qkboard_gpio_bank qkboard_gpio_banks[QKBOARD_GPIO_BANKS];
static struct dentry *qkboard_gpio_debugfs;

/*
 * Protects the input stages and the edge log; taken inside the banks' lock
 * where both are held, never the other way round.
 */
static DEFINE_RAW_SPINLOCK(qkboard_gpio_input_lock);
static struct qkboard_gpio_input qkboard_gpio_inputs[QKBOARD_GPIO_LINES];
static struct qkboard_gpio_edge_log qkboard_gpio_edges;
static struct irq_domain *qkboard_gpio_domain;

/*
 * A sleeping controller's interrupt thread, and the edges it must raise
 * (queued under qkboard_gpio_input_lock).
 */
static struct task_struct *qkboard_gpio_irq_thread;
static struct qkboard_gpio_nested_queue qkboard_gpio_nested;

/*
 * The edge whose nested interrupt the thread raises now: its line reads
 * the captured level from the thread. Used by the thread alone.
 */
static struct qkboard_gpio_nested_edge qkboard_gpio_delivering = {
	.line = QKBOARD_GPIO_LINES,
};

static const char *const qkboard_gpio_labels[QKBOARD_GPIO_BANKS] = {
	"GPIO0", "GPIO1", "GPIO2", "GPIO3", "GPIO4",
};

/**
 * struct qkboard_gpio_access - one access to the banks' state
 * @bank: the bank of the line
 * @offset: the line within @bank
 * @value: the level or errno to store, or the result read
 */
struct qkboard_gpio_access {
	struct qkboard_gpio_bank *bank;
	unsigned int offset;
	int value;
};

static void qkboard_gpio_assert_held(void)
{
	if (sleeping)
		lockdep_assert_held(&qkboard_gpio_mutex);
	else
		lockdep_assert_held(&qkboard_gpio_spinlock);
}

/*
 * Runs @op on @data under the banks' lock. A callback of a sleeping
 * controller (@transfer) sleeps under it first, as a bus transfer would;
 * debugfs takes the lock only.
 */
static void qkboard_gpio_locked(void (*op)(void *data), void *data,
				bool transfer)
{
	unsigned long flags;

	if (sleeping) {
		mutex_lock(&qkboard_gpio_mutex);
		if (transfer)
			usleep_range(QKBOARD_GPIO_TRANSFER_MIN_US,
				     QKBOARD_GPIO_TRANSFER_MAX_US);
		op(data);
		mutex_unlock(&qkboard_gpio_mutex);
		return;
	}
	spin_lock_irqsave(&qkboard_gpio_spinlock, flags);
	op(data);
	spin_unlock_irqrestore(&qkboard_gpio_spinlock, flags);
}

/* A gpio_chip callback's access to line @offset of @gc's bank. */
static int qkboard_gpio_call(struct gpio_chip *gc, unsigned int offset,
			     int value, void (*op)(void *data))
{
	struct qkboard_gpio_access access = {
		.bank = gpiochip_get_data(gc),
		.offset = offset,
		.value = value,
	};

	qkboard_gpio_locked(op, &access, true);
	return access.value;
}

static unsigned int qkboard_gpio_line_of(const struct qkboard_gpio_bank *bank,
					 unsigned int offset)
{
	return (bank - qkboard_gpio_banks) * QKBOARD_GPIO_BANK_LINES + offset;
}

/* The level a line shows: what it drives as an output, else what it reads. */
static int qkboard_gpio_level(const struct qkboard_gpio_bank *bank,
			      unsigned int offset)
{
	struct qkboard_gpio_input *in;
	unsigned long flags;
	int level;

	qkboard_gpio_assert_held();
	if (bank->output & BIT(offset))
		return !!(bank->driven & BIT(offset));
	in = &qkboard_gpio_inputs[qkboard_gpio_line_of(bank, offset)];
	/* A nested handler reads the level its edge captured. */
	if (sleeping && current == qkboard_gpio_irq_thread &&
	    qkboard_gpio_delivering.line == in->line)
		return qkboard_gpio_delivering.level;
	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	level = in->seen;
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	return level;
}

static void qkboard_gpio_assign(u32 *bits, unsigned int offset, int value)
{
	qkboard_gpio_assert_held();
	if (value)
		*bits |= BIT(offset);
	else
		*bits &= ~BIT(offset);
}

static void qkboard_gpio_read_direction(void *data)
{
	struct qkboard_gpio_access *a = data;
	int ret = a->bank->fault[a->offset];

	if (!ret)
		ret = (a->bank->output & BIT(a->offset)) ?
			GPIO_LINE_DIRECTION_OUT : GPIO_LINE_DIRECTION_IN;
	a->value = ret;
}

static int qkboard_gpio_get_direction(struct gpio_chip *gc,
				      unsigned int offset)
{
	return qkboard_gpio_call(gc, offset, 0, qkboard_gpio_read_direction);
}

static void qkboard_gpio_make_input(void *data)
{
	struct qkboard_gpio_access *a = data;
	int ret = a->bank->fault[a->offset];

	if (!ret)
		a->bank->output &= ~BIT(a->offset);
	a->value = ret;
}

static int qkboard_gpio_direction_input(struct gpio_chip *gc,
					unsigned int offset)
{
	return qkboard_gpio_call(gc, offset, 0, qkboard_gpio_make_input);
}

static void qkboard_gpio_make_output(void *data)
{
	struct qkboard_gpio_access *a = data;
	int ret = a->bank->fault[a->offset];

	if (!ret) {
		qkboard_gpio_assign(&a->bank->driven, a->offset, a->value);
		a->bank->output |= BIT(a->offset);
	}
	a->value = ret;
}

static int qkboard_gpio_direction_output(struct gpio_chip *gc,
					 unsigned int offset, int value)
{
	return qkboard_gpio_call(gc, offset, value, qkboard_gpio_make_output);
}

static void qkboard_gpio_read_level(void *data)
{
	struct qkboard_gpio_access *a = data;

	a->value = a->bank->fault[a->offset] ?:
		   qkboard_gpio_level(a->bank, a->offset);
}

static int qkboard_gpio_get(struct gpio_chip *gc, unsigned int offset)
{
	return qkboard_gpio_call(gc, offset, 0, qkboard_gpio_read_level);
}

/* Like a data register, the driven level is kept even for an input. */
static void qkboard_gpio_drive(void *data)
{
	struct qkboard_gpio_access *a = data;

	qkboard_gpio_assign(&a->bank->driven, a->offset, a->value);
}

static void qkboard_gpio_set(struct gpio_chip *gc, unsigned int offset,
			     int value)
{
	qkboard_gpio_call(gc, offset, value, qkboard_gpio_drive);
}

static bool qkboard_gpio_in_test_bank(unsigned int line, unsigned int first,
				      unsigned int last)
{
	unsigned int offset = line % QKBOARD_GPIO_BANK_LINES;

	return line / QKBOARD_GPIO_BANK_LINES == QKBOARD_GPIO_TEST_BANK &&
	       offset >= first && offset <= last;
}

static bool qkboard_gpio_has_debounce(unsigned int line)
{
	return qkboard_gpio_in_test_bank(line, 0,
					 QKBOARD_GPIO_DEBOUNCE_LINES - 1);
}

static bool qkboard_gpio_has_bias(unsigned int line)
{
	return qkboard_gpio_in_test_bank(line, 0, QKBOARD_GPIO_BIAS_LINES - 1);
}

static bool qkboard_gpio_has_irq(unsigned int line)
{
	return !qkboard_gpio_in_test_bank(line, QKBOARD_GPIO_NO_IRQ_FIRST,
					  QKBOARD_GPIO_NO_IRQ_LAST);
}

/* Logs the edge that @in's input stage just saw, with the time. */
static void qkboard_gpio_log_edge(const struct qkboard_gpio_input *in)
{
	struct qkboard_gpio_edge_record *rec;
	u64 slot = qkboard_gpio_edges.count & (QKBOARD_GPIO_EDGE_LOG - 1);

	lockdep_assert_held(&qkboard_gpio_input_lock);
	rec = &qkboard_gpio_edges.records[slot];
	rec->seqno = ++qkboard_gpio_edges.count;
	rec->time_ns = ktime_get_ns();
	rec->line = in->line;
	rec->level = in->seen;
}

static u8 qkboard_gpio_armed_edges(const struct qkboard_gpio_input *in)
{
	u8 edges = 0;

	lockdep_assert_held(&qkboard_gpio_input_lock);
	if (in->irq_type & IRQ_TYPE_EDGE_RISING)
		edges |= QKBOARD_GPIO_EDGE_RISING;
	if (in->irq_type & IRQ_TYPE_EDGE_FALLING)
		edges |= QKBOARD_GPIO_EDGE_FALLING;
	return edges;
}

static u8 qkboard_gpio_edge_of(u8 level)
{
	return level ? QKBOARD_GPIO_EDGE_RISING : QKBOARD_GPIO_EDGE_FALLING;
}

/*
 * Queues an edge of @in's line, with the level after it, for the sleeping
 * controller's thread, and wakes it. A full queue loses the edge.
 */
static void qkboard_gpio_queue_nested(struct qkboard_gpio_input *in,
				      u8 level)
{
	struct qkboard_gpio_nested_queue *q = &qkboard_gpio_nested;
	unsigned int tail;

	lockdep_assert_held(&qkboard_gpio_input_lock);
	if (q->count == QKBOARD_GPIO_NESTED_QUEUE)
		return;
	tail = (q->head + q->count) & (QKBOARD_GPIO_NESTED_QUEUE - 1);
	q->edges[tail].line = in->line;
	q->edges[tail].level = level;
	WRITE_ONCE(q->count, q->count + 1);
	wake_up_process(qkboard_gpio_irq_thread);
}

/*
 * On a sleeping controller an edge its trigger type takes is queued at
 * once, unless the line is masked: then it stays latched until the unmask.
 */
static void qkboard_gpio_latch(struct qkboard_gpio_input *in, u8 edge)
{
	lockdep_assert_held(&qkboard_gpio_input_lock);
	if (!sleeping) {
		in->latched |= edge;
		return;
	}
	if (!in->virq || !(edge & qkboard_gpio_armed_edges(in)))
		return;
	if (in->masked)
		in->latched |= edge;
	else
		qkboard_gpio_queue_nested(in, in->seen);
}

/* The input stage takes the pin's level; a change latches its edge. */
static void qkboard_gpio_see(struct qkboard_gpio_input *in)
{
	lockdep_assert_held(&qkboard_gpio_input_lock);
	if (in->seen == in->pin)
		return;
	in->seen = in->pin;
	qkboard_gpio_latch(in, qkboard_gpio_edge_of(in->seen));
	qkboard_gpio_log_edge(in);
}

/*
 * Takes @in's latched edges. Those its trigger type leaves out go; on a
 * masked line the others stay latched until the unmask.
 *
 * Return: true when they raise the line's interrupt now.
 */
static bool qkboard_gpio_take_edges(struct qkboard_gpio_input *in)
{
	bool raise;

	lockdep_assert_held(&qkboard_gpio_input_lock);
	in->latched &= qkboard_gpio_armed_edges(in);
	if (in->masked)
		return false;
	raise = in->virq && (in->latched || in->retrigger);
	in->latched = 0;
	in->retrigger = false;
	return raise;
}

/*
 * Raises @in's interrupt, in hard interrupt context: at once, or on a
 * sleeping controller from its thread, which reads the status first (the
 * edges latched while masked, or a resend, with the level of now).
 */
static void qkboard_gpio_raise(struct qkboard_gpio_input *in)
{
	unsigned long flags;

	if (!sleeping) {
		generic_handle_irq(in->virq);
		return;
	}
	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	qkboard_gpio_queue_nested(in, in->seen);
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
}

/*
 * The pin follows @in's drive and bias. The input stage sees a change at
 * once or, on a debounced line, once it has held for the period (a pulse
 * shorter than that never shows). The edge is raised from @in->edge, or by
 * the caller when @hard (a hard timer's callback).
 *
 * Return: true when the caller must raise the interrupt.
 */
static bool qkboard_gpio_update_pin(struct qkboard_gpio_input *in, bool hard)
{
	u8 pin;

	lockdep_assert_held(&qkboard_gpio_input_lock);
	if (in->drive == QKBOARD_GPIO_UNDRIVEN)
		pin = in->bias == QKBOARD_GPIO_BIAS_PULL_UP;
	else
		pin = in->drive;
	if (pin == in->pin)
		return false;
	in->pin = pin;
	if (in->debounce) {
		in->debouncing = true;
		hrtimer_start(&in->edge, in->debounce, HRTIMER_MODE_REL_HARD);
		return false;
	}
	qkboard_gpio_see(in);
	if (hard)
		return qkboard_gpio_take_edges(in);
	hrtimer_start(&in->edge, 0, HRTIMER_MODE_REL_HARD);
	return false;
}

/* Raises latched edges soon, unless a debounce period runs. */
static void qkboard_gpio_kick(struct qkboard_gpio_input *in)
{
	lockdep_assert_held(&qkboard_gpio_input_lock);
	if (!in->debouncing)
		hrtimer_start(&in->edge, 0, HRTIMER_MODE_REL_HARD);
}

static enum hrtimer_restart qkboard_gpio_edge_expired(struct hrtimer *timer)
{
	struct qkboard_gpio_input *in =
		container_of(timer, struct qkboard_gpio_input, edge);
	unsigned long flags;
	bool raise;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	if (in->debouncing) {
		in->debouncing = false;
		qkboard_gpio_see(in);
	}
	raise = qkboard_gpio_take_edges(in);
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	if (raise)
		qkboard_gpio_raise(in);
	return HRTIMER_NORESTART;
}

/* The next edge of a train: the outside drives the pin the other way. */
static enum hrtimer_restart qkboard_gpio_train_tick(struct hrtimer *timer)
{
	struct qkboard_gpio_input *in =
		container_of(timer, struct qkboard_gpio_input, train);
	unsigned long flags;
	bool raise = false;
	bool more = false;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	if (in->train_left) {
		in->drive = !in->pin;
		raise = qkboard_gpio_update_pin(in, true);
		more = --in->train_left;
		/*
		 * On the period's grid, but a late timer (a stalled vCPU)
		 * skips the edges it missed instead of raising them in a
		 * burst, which no real signal does: the train is as long as
		 * asked, only later.
		 */
		if (more)
			hrtimer_forward_now(timer,
					    ns_to_ktime(in->train_period));
	}
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	if (raise)
		qkboard_gpio_raise(in);
	return more ? HRTIMER_RESTART : HRTIMER_NORESTART;
}

/*
 * Takes the oldest queued edge into @edge. An edge of a line masked since
 * it came is latched there instead, to be raised at the unmask.
 *
 * Return: true when @edge is to be raised.
 */
static bool qkboard_gpio_next_nested(struct qkboard_gpio_nested_edge *edge)
{
	struct qkboard_gpio_nested_queue *q = &qkboard_gpio_nested;
	struct qkboard_gpio_input *in;
	unsigned long flags;
	bool raise = false;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	while (!raise && q->count) {
		*edge = q->edges[q->head];
		q->head = (q->head + 1) & (QKBOARD_GPIO_NESTED_QUEUE - 1);
		WRITE_ONCE(q->count, q->count - 1);
		in = &qkboard_gpio_inputs[edge->line];
		if (in->masked)
			in->latched |= qkboard_gpio_edge_of(edge->level) &
				       qkboard_gpio_armed_edges(in);
		else
			raise = true;
	}
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	return raise;
}

/*
 * A sleeping controller's interrupt thread: it reads the status over the
 * bus, which tells the edges queued so far, then raises one nested
 * interrupt for each of them in turn, and reads again while edges came
 * meanwhile.
 */
static int qkboard_gpio_irq_thread_fn(void *unused)
{
	struct qkboard_gpio_nested_edge edge;
	unsigned int batch;

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		if (!READ_ONCE(qkboard_gpio_nested.count)) {
			schedule();
			continue;
		}
		__set_current_state(TASK_RUNNING);

		mutex_lock(&qkboard_gpio_mutex);
		usleep_range(QKBOARD_GPIO_TRANSFER_MIN_US,
			     QKBOARD_GPIO_TRANSFER_MAX_US);
		batch = READ_ONCE(qkboard_gpio_nested.count);
		mutex_unlock(&qkboard_gpio_mutex);

		while (batch-- && qkboard_gpio_next_nested(&edge)) {
			qkboard_gpio_delivering = edge;
			handle_nested_irq(qkboard_gpio_inputs[edge.line].virq);
			qkboard_gpio_delivering.line = QKBOARD_GPIO_LINES;
		}
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static void qkboard_gpio_irq_mask(struct irq_data *d)
{
	struct qkboard_gpio_input *in = irq_data_get_irq_chip_data(d);
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->masked = true;
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
}

/* Edges latched while masked are raised now. */
static void qkboard_gpio_irq_unmask(struct irq_data *d)
{
	struct qkboard_gpio_input *in = irq_data_get_irq_chip_data(d);
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->masked = false;
	if (in->latched)
		qkboard_gpio_kick(in);
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
}

/* A sleeping controller forgets the queued edges of @in's line. */
static void qkboard_gpio_forget_nested(const struct qkboard_gpio_input *in)
{
	struct qkboard_gpio_nested_queue *q = &qkboard_gpio_nested;
	unsigned int i, kept = 0, from, to;

	lockdep_assert_held(&qkboard_gpio_input_lock);
	for (i = 0; i < q->count; i++) {
		from = (q->head + i) & (QKBOARD_GPIO_NESTED_QUEUE - 1);
		if (q->edges[from].line == in->line)
			continue;
		to = (q->head + kept++) & (QKBOARD_GPIO_NESTED_QUEUE - 1);
		q->edges[to] = q->edges[from];
	}
	WRITE_ONCE(q->count, kept);
}

/*
 * Edges only: rising, falling, both, or none (nothing is raised). The
 * edges of the type before, latched or queued, are forgotten.
 */
static int qkboard_gpio_irq_set_type(struct irq_data *d, unsigned int type)
{
	struct qkboard_gpio_input *in = irq_data_get_irq_chip_data(d);
	unsigned long flags;

	if (type & ~IRQ_TYPE_EDGE_BOTH)
		return -EINVAL;
	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->irq_type = type;
	in->latched = 0;
	if (sleeping)
		qkboard_gpio_forget_nested(in);
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	return 0;
}

/* A resend (an edge while disabled) is raised again in hard context. */
static int qkboard_gpio_irq_retrigger(struct irq_data *d)
{
	struct qkboard_gpio_input *in = irq_data_get_irq_chip_data(d);
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->retrigger = true;
	qkboard_gpio_kick(in);
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	return 1;
}

static struct gpio_chip *
qkboard_gpio_chip_of(const struct qkboard_gpio_input *in)
{
	return &qkboard_gpio_banks[in->line / QKBOARD_GPIO_BANK_LINES].chip;
}

/* gpiolib marks the line as an interrupt and holds this module. */
static int qkboard_gpio_irq_request_resources(struct irq_data *d)
{
	struct qkboard_gpio_input *in = irq_data_get_irq_chip_data(d);

	return gpiochip_reqres_irq(qkboard_gpio_chip_of(in),
				   in->line % QKBOARD_GPIO_BANK_LINES);
}

static void qkboard_gpio_irq_release_resources(struct irq_data *d)
{
	struct qkboard_gpio_input *in = irq_data_get_irq_chip_data(d);

	gpiochip_relres_irq(qkboard_gpio_chip_of(in),
			    in->line % QKBOARD_GPIO_BANK_LINES);
}

static struct irq_chip qkboard_gpio_irq_chip = {
	.name = "qkboard-gpio",
	.irq_mask = qkboard_gpio_irq_mask,
	.irq_unmask = qkboard_gpio_irq_unmask,
	.irq_set_type = qkboard_gpio_irq_set_type,
	.irq_retrigger = qkboard_gpio_irq_retrigger,
	.irq_request_resources = qkboard_gpio_irq_request_resources,
	.irq_release_resources = qkboard_gpio_irq_release_resources,
};

static int qkboard_gpio_irq_map(struct irq_domain *domain, unsigned int virq,
				irq_hw_number_t hwirq)
{
	irq_set_chip_data(virq, &qkboard_gpio_inputs[hwirq]);
	irq_set_chip_and_handler(virq, &qkboard_gpio_irq_chip,
				 handle_simple_irq);
	irq_set_nested_thread(virq, sleeping);
	irq_set_noprobe(virq);
	return 0;
}

static void qkboard_gpio_irq_unmap(struct irq_domain *domain,
				   unsigned int virq)
{
	irq_set_nested_thread(virq, false);
	irq_set_chip_and_handler(virq, NULL, NULL);
	irq_set_chip_data(virq, NULL);
}

static const struct irq_domain_ops qkboard_gpio_irq_domain_ops = {
	.map = qkboard_gpio_irq_map,
	.unmap = qkboard_gpio_irq_unmap,
};

/* The mappings exist from load on: to_irq may not sleep. */
static int qkboard_gpio_to_irq(struct gpio_chip *gc, unsigned int offset)
{
	struct qkboard_gpio_bank *bank = gpiochip_get_data(gc);
	unsigned int line = qkboard_gpio_line_of(bank, offset);

	return qkboard_gpio_inputs[line].virq ?: -ENXIO;
}

/**
 * struct qkboard_gpio_config - one set_config call
 * @in: the line's input stage
 * @config: the packed pin configuration
 * @ret: 0, or -ENOTSUPP for what the line cannot do
 */
struct qkboard_gpio_config {
	struct qkboard_gpio_input *in;
	unsigned long config;
	int ret;
};

static void qkboard_gpio_set_debounce(struct qkboard_gpio_input *in,
				      u32 period_us)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->debounce = ns_to_ktime((u64)period_us * NSEC_PER_USEC);
	/* Without a period, a level that was settling shows at once. */
	if (!period_us && in->debouncing) {
		in->debouncing = false;
		qkboard_gpio_see(in);
		qkboard_gpio_kick(in);
	}
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
}

static void qkboard_gpio_configure(void *data)
{
	struct qkboard_gpio_config *c = data;
	struct qkboard_gpio_input *in = c->in;
	unsigned long flags;
	u8 bias;

	c->ret = -ENOTSUPP;
	switch (pinconf_to_config_param(c->config)) {
	case PIN_CONFIG_INPUT_DEBOUNCE:
		if (qkboard_gpio_has_debounce(in->line)) {
			qkboard_gpio_set_debounce(in,
				pinconf_to_config_argument(c->config));
			c->ret = 0;
		}
		return;
	case PIN_CONFIG_BIAS_DISABLE:
		bias = QKBOARD_GPIO_BIAS_DISABLED;
		break;
	case PIN_CONFIG_BIAS_PULL_UP:
		bias = QKBOARD_GPIO_BIAS_PULL_UP;
		break;
	case PIN_CONFIG_BIAS_PULL_DOWN:
		bias = QKBOARD_GPIO_BIAS_PULL_DOWN;
		break;
	default:
		return;
	}
	if (!qkboard_gpio_has_bias(in->line))
		return;
	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->bias = bias;
	qkboard_gpio_update_pin(in, false);
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	c->ret = 0;
}

/* Debounce on GPIO4_0..7, bias on GPIO4_0..15; -ENOTSUPP elsewhere. */
static int qkboard_gpio_set_config(struct gpio_chip *gc, unsigned int offset,
				   unsigned long config)
{
	struct qkboard_gpio_bank *bank = gpiochip_get_data(gc);
	struct qkboard_gpio_config c = {
		.in = &qkboard_gpio_inputs[qkboard_gpio_line_of(bank, offset)],
		.config = config,
	};

	qkboard_gpio_locked(qkboard_gpio_configure, &c, true);
	return c.ret;
}

/* The direction and level of every line, taken at one moment. */
struct qkboard_gpio_snapshot {
	bool output[QKBOARD_GPIO_LINES];
	u8 level[QKBOARD_GPIO_LINES];
};

static void qkboard_gpio_take_snapshot(void *data)
{
	struct qkboard_gpio_snapshot *snap = data;
	struct qkboard_gpio_bank *bank;
	unsigned int line, offset;

	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		bank = &qkboard_gpio_banks[line / QKBOARD_GPIO_BANK_LINES];
		offset = line % QKBOARD_GPIO_BANK_LINES;
		snap->output[line] = bank->output & BIT(offset);
		snap->level[line] = qkboard_gpio_level(bank, offset);
	}
}

/* "N in|out LEVEL" for each of the 160 lines, from one snapshot. */
static int qkboard_gpio_state_show(struct seq_file *s, void *unused)
{
	struct qkboard_gpio_snapshot snap;
	unsigned int line;

	qkboard_gpio_locked(qkboard_gpio_take_snapshot, &snap, false);
	for (line = 0; line < QKBOARD_GPIO_LINES; line++)
		seq_printf(s, "%u %s %d\n", line,
			   snap.output[line] ? "out" : "in", snap.level[line]);
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(qkboard_gpio_state);

/*
 * Copies a debugfs write into @buf and splits it at blanks into exactly
 * @n words.
 */
static int qkboard_gpio_split(const char __user *ubuf, size_t count,
			      char *buf, size_t size, char **words,
			      unsigned int n)
{
	unsigned int i;
	char *text;

	if (count >= size)
		return -EINVAL;
	if (copy_from_user(buf, ubuf, count))
		return -EFAULT;
	buf[count] = '\0';

	text = strim(buf);
	for (i = 0; i < n; i++) {
		words[i] = strsep(&text, " ");
		if (!words[i] || !*words[i])
			return -EINVAL;
		if (text)
			text = skip_spaces(text);
	}
	return text ? -EINVAL : 0;
}

static int qkboard_gpio_parse_line(const char *word, unsigned int *line)
{
	if (kstrtouint(word, 10, line) || *line >= QKBOARD_GPIO_LINES)
		return -EINVAL;
	return 0;
}

/*
 * Parses "N V" written to a debugfs file: a line N (0..159), given back as
 * its bank and offset, and a value V of at most @max (or "z" where
 * @undriven, given back as QKBOARD_GPIO_UNDRIVEN).
 */
static int qkboard_gpio_parse_line_value(const char __user *ubuf,
					 size_t count, unsigned int max,
					 bool undriven,
					 struct qkboard_gpio_bank **bank,
					 unsigned int *offset,
					 unsigned int *value)
{
	unsigned int line;
	char *words[2];
	char buf[24];
	int ret;

	ret = qkboard_gpio_split(ubuf, count, buf, sizeof(buf), words, 2);
	if (ret)
		return ret;
	if (qkboard_gpio_parse_line(words[0], &line))
		return -EINVAL;
	if (undriven && !strcmp(words[1], "z"))
		*value = QKBOARD_GPIO_UNDRIVEN;
	else if (kstrtouint(words[1], 10, value) || *value > max)
		return -EINVAL;

	*bank = &qkboard_gpio_banks[line / QKBOARD_GPIO_BANK_LINES];
	*offset = line % QKBOARD_GPIO_BANK_LINES;
	return 0;
}

static void qkboard_gpio_pull(void *data)
{
	struct qkboard_gpio_access *a = data;
	struct qkboard_gpio_input *in =
		&qkboard_gpio_inputs[qkboard_gpio_line_of(a->bank, a->offset)];
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->drive = a->value;
	qkboard_gpio_update_pin(in, false);
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
}

/*
 * "N V": the outside drives line N (0..159) to level V (0 or 1) from now
 * on, or with V "z" leaves it undriven: it then reads its bias.
 */
static ssize_t qkboard_gpio_pull_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	struct qkboard_gpio_access access;
	unsigned int value;
	int ret;

	ret = qkboard_gpio_parse_line_value(ubuf, count, 1, true, &access.bank,
					    &access.offset, &value);
	if (ret)
		return ret;

	access.value = value;
	qkboard_gpio_locked(qkboard_gpio_pull, &access, false);
	return count;
}

static const struct file_operations qkboard_gpio_pull_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkboard_gpio_pull_write,
	.llseek = no_llseek,
};

/* Serializes the starts and stops of trains. */
static DEFINE_MUTEX(qkboard_gpio_train_mutex);

/* Ends @in's train; its timer has returned when this does. */
static void qkboard_gpio_stop_train(struct qkboard_gpio_input *in)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	in->train_left = 0;
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	hrtimer_cancel(&in->train);
}

/*
 * "N COUNT PERIOD_NS": COUNT edges on line N, PERIOD_NS apart (the first
 * one PERIOD_NS from now), each driving the pin the other way; "N 0 0"
 * stops the line's train.
 */
static ssize_t qkboard_gpio_train_write(struct file *file,
					const char __user *ubuf, size_t count,
					loff_t *ppos)
{
	struct qkboard_gpio_input *in;
	unsigned int line, edges;
	unsigned long flags;
	char *words[3];
	char buf[48];
	u64 period;
	int ret;

	ret = qkboard_gpio_split(ubuf, count, buf, sizeof(buf), words, 3);
	if (ret)
		return ret;
	if (qkboard_gpio_parse_line(words[0], &line) ||
	    kstrtouint(words[1], 10, &edges) ||
	    kstrtou64(words[2], 10, &period))
		return -EINVAL;
	if (edges && (period < QKBOARD_GPIO_TRAIN_MIN_NS ||
		      period > QKBOARD_GPIO_TRAIN_MAX_NS))
		return -EINVAL;

	in = &qkboard_gpio_inputs[line];
	mutex_lock(&qkboard_gpio_train_mutex);
	qkboard_gpio_stop_train(in);
	if (edges) {
		raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
		in->train_left = edges;
		in->train_period = period;
		raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
		hrtimer_start(&in->train, ns_to_ktime(period),
			      HRTIMER_MODE_REL_HARD);
	}
	mutex_unlock(&qkboard_gpio_train_mutex);
	return count;
}

static const struct file_operations qkboard_gpio_train_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkboard_gpio_train_write,
	.llseek = no_llseek,
};

/* "SEQNO LINE LEVEL TIME_NS" for each kept edge, oldest first. */
static int qkboard_gpio_edges_show(struct seq_file *s, void *unused)
{
	struct qkboard_gpio_edge_log *log;
	const struct qkboard_gpio_edge_record *rec;
	unsigned long flags;
	u64 first, seqno;

	log = kvmalloc(sizeof(*log), GFP_KERNEL);
	if (!log)
		return -ENOMEM;
	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	memcpy(log, &qkboard_gpio_edges, sizeof(*log));
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);

	first = log->count > QKBOARD_GPIO_EDGE_LOG ?
		log->count - QKBOARD_GPIO_EDGE_LOG : 0;
	for (seqno = first; seqno < log->count; seqno++) {
		rec = &log->records[seqno & (QKBOARD_GPIO_EDGE_LOG - 1)];
		seq_printf(s, "%llu %u %u %llu\n", rec->seqno, rec->line,
			   rec->level, rec->time_ns);
	}
	kvfree(log);
	return 0;
}

static int qkboard_gpio_edges_open(struct inode *inode, struct file *file)
{
	return single_open_size(file, qkboard_gpio_edges_show, NULL,
				QKBOARD_GPIO_EDGE_LOG * 48);
}

/* "clear": the log forgets every edge and counts from 1 again. */
static ssize_t qkboard_gpio_edges_write(struct file *file,
					const char __user *ubuf, size_t count,
					loff_t *ppos)
{
	unsigned long flags;
	char *words[1];
	char buf[8];
	int ret;

	ret = qkboard_gpio_split(ubuf, count, buf, sizeof(buf), words, 1);
	if (ret)
		return ret;
	if (strcmp(words[0], "clear"))
		return -EINVAL;
	raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
	qkboard_gpio_edges.count = 0;
	raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
	return count;
}

static const struct file_operations qkboard_gpio_edges_fops = {
	.owner = THIS_MODULE,
	.open = qkboard_gpio_edges_open,
	.read = seq_read,
	.write = qkboard_gpio_edges_write,
	.llseek = seq_lseek,
	.release = single_release,
};

static const char *const qkboard_gpio_bias_names[] = {
	[QKBOARD_GPIO_BIAS_DISABLED] = "disabled",
	[QKBOARD_GPIO_BIAS_PULL_UP] = "pull-up",
	[QKBOARD_GPIO_BIAS_PULL_DOWN] = "pull-down",
};

/* "N BIAS DEBOUNCE_US" for each line with bias: what set_config left. */
static int qkboard_gpio_config_show(struct seq_file *s, void *unused)
{
	struct qkboard_gpio_input *in;
	unsigned long flags;
	unsigned int line;
	u8 bias;
	s64 debounce_us;

	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		if (!qkboard_gpio_has_bias(line))
			continue;
		in = &qkboard_gpio_inputs[line];
		raw_spin_lock_irqsave(&qkboard_gpio_input_lock, flags);
		bias = in->bias;
		debounce_us = ktime_to_us(in->debounce);
		raw_spin_unlock_irqrestore(&qkboard_gpio_input_lock, flags);
		seq_printf(s, "%u %s %lld\n", line,
			   qkboard_gpio_bias_names[bias], debounce_us);
	}
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(qkboard_gpio_config);

static void qkboard_gpio_set_fault(void *data)
{
	struct qkboard_gpio_access *a = data;

	a->bank->fault[a->offset] = a->value;
}

/*
 * "N E": the read and direction calls of line N fail with -E from now on
 * (E an errno); "N 0" makes them work again.
 */
static ssize_t qkboard_gpio_fail_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	struct qkboard_gpio_access access;
	unsigned int error;
	int ret;

	ret = qkboard_gpio_parse_line_value(ubuf, count, MAX_ERRNO, false,
					    &access.bank, &access.offset,
					    &error);
	if (ret)
		return ret;

	access.value = -(int)error;
	qkboard_gpio_locked(qkboard_gpio_set_fault, &access, false);
	return count;
}

static const struct file_operations qkboard_gpio_fail_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkboard_gpio_fail_write,
	.llseek = no_llseek,
};

static void qkboard_gpio_remove_banks(unsigned int count)
{
	while (count--)
		gpiochip_remove(&qkboard_gpio_banks[count].chip);
}

static void qkboard_gpio_init_inputs(void)
{
	struct qkboard_gpio_input *in;
	unsigned int line;

	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		in = &qkboard_gpio_inputs[line];
		in->line = line;
		in->drive = QKBOARD_GPIO_UNDRIVEN;
		in->bias = QKBOARD_GPIO_BIAS_DISABLED;
		hrtimer_init(&in->edge, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
		in->edge.function = qkboard_gpio_edge_expired;
		hrtimer_init(&in->train, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
		in->train.function = qkboard_gpio_train_tick;
	}
}

/* Once nothing can start them again (debugfs is gone, no consumer). */
static void qkboard_gpio_stop_timers(void)
{
	unsigned int line;

	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		qkboard_gpio_stop_train(&qkboard_gpio_inputs[line]);
		hrtimer_cancel(&qkboard_gpio_inputs[line].edge);
	}
}

static void qkboard_gpio_remove_domain(void)
{
	struct qkboard_gpio_input *in;
	unsigned int line;

	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		in = &qkboard_gpio_inputs[line];
		if (in->virq)
			irq_dispose_mapping(in->virq);
		in->virq = 0;
	}
	irq_domain_remove(qkboard_gpio_domain);
}

/* The domain, and a mapping for each line with an interrupt. */
static int qkboard_gpio_add_domain(void)
{
	unsigned int line;

	qkboard_gpio_domain = irq_domain_add_linear(NULL, QKBOARD_GPIO_LINES,
						    &qkboard_gpio_irq_domain_ops,
						    NULL);
	if (!qkboard_gpio_domain)
		return -ENOMEM;
	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		if (!qkboard_gpio_has_irq(line))
			continue;
		qkboard_gpio_inputs[line].virq =
			irq_create_mapping(qkboard_gpio_domain, line);
		if (!qkboard_gpio_inputs[line].virq) {
			qkboard_gpio_remove_domain();
			return -ENOMEM;
		}
	}
	return 0;
}

static int qkboard_gpio_start_thread(void)
{
	if (!sleeping)
		return 0;
	qkboard_gpio_irq_thread = kthread_run(qkboard_gpio_irq_thread_fn, NULL,
					      "qkboard-gpio-irq");
	if (IS_ERR(qkboard_gpio_irq_thread))
		return PTR_ERR(qkboard_gpio_irq_thread);
	/* As the kernel's own interrupt threads run. */
	sched_set_fifo(qkboard_gpio_irq_thread);
	return 0;
}

static void qkboard_gpio_stop_thread(void)
{
	if (sleeping)
		kthread_stop(qkboard_gpio_irq_thread);
}

static int __init qkboard_gpio_init(void)
{
	struct qkboard_gpio_bank *bank;
	struct gpio_chip *gc;
	unsigned int i;
	int ret;

	qkboard_gpio_init_inputs();
	ret = qkboard_gpio_add_domain();
	if (ret) {
		pr_err("cannot add the interrupt domain: %d\n", ret);
		return ret;
	}
	ret = qkboard_gpio_start_thread();
	if (ret) {
		pr_err("cannot start the interrupt thread: %d\n", ret);
		goto err_remove_domain;
	}

	for (i = 0; i < QKBOARD_GPIO_BANKS; i++) {
		bank = &qkboard_gpio_banks[i];
		gc = &bank->chip;
		gc->label = qkboard_gpio_labels[i];
		gc->owner = THIS_MODULE;
		gc->base = i * QKBOARD_GPIO_BANK_LINES;
		gc->ngpio = QKBOARD_GPIO_BANK_LINES;
		gc->can_sleep = sleeping;
		gc->get_direction = qkboard_gpio_get_direction;
		gc->direction_input = qkboard_gpio_direction_input;
		gc->direction_output = qkboard_gpio_direction_output;
		gc->get = qkboard_gpio_get;
		gc->set = qkboard_gpio_set;
		gc->set_config = qkboard_gpio_set_config;
		gc->to_irq = qkboard_gpio_to_irq;

		ret = gpiochip_add_data(gc, bank);
		if (ret) {
			pr_err("cannot add bank %s: %d\n", gc->label, ret);
			goto err_remove_banks;
		}
	}

	qkboard_gpio_debugfs = debugfs_create_dir("qkboard-gpio", NULL);
	debugfs_create_file("state", 0444, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_state_fops);
	debugfs_create_file("pull", 0200, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_pull_fops);
	debugfs_create_file("fail", 0200, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_fail_fops);
	debugfs_create_file("train", 0200, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_train_fops);
	debugfs_create_file("edges", 0600, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_edges_fops);
	debugfs_create_file("config", 0444, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_config_fops);
	return 0;

err_remove_banks:
	qkboard_gpio_remove_banks(i);
	qkboard_gpio_stop_timers();
	qkboard_gpio_stop_thread();
err_remove_domain:
	qkboard_gpio_remove_domain();
	return ret;
}

static void __exit qkboard_gpio_exit(void)
{
	debugfs_remove_recursive(qkboard_gpio_debugfs);
	qkboard_gpio_stop_timers();
	qkboard_gpio_remove_banks(QKBOARD_GPIO_BANKS);
	qkboard_gpio_stop_thread();
	qkboard_gpio_remove_domain();
}

module_init(qkboard_gpio_init);
module_exit(qkboard_gpio_exit);

MODULE_DESCRIPTION("GPIO controller of the emulated QkGpio board");
MODULE_LICENSE("GPL");
