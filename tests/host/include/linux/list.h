/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: circular doubly-linked lists with a sentinel head. Unlinked
 * entries are poisoned, so a walk over a deleted entry crashes the test.
 */
#ifndef QKSIM_LINUX_LIST_H
#define QKSIM_LINUX_LIST_H

#include <linux/container_of.h>
#include <linux/types.h>

/* Links records into circular lists through a list_head embedded in each record. The head is a
   list_head of its own that belongs to no record, so inserting and removing need no special case
   for an empty list or for its ends. Link and unlink are the shared primitives; the entry macros
   turn a link back into its record. Nothing here takes a lock, so callers must serialize changes. */
#define LIST_POISON1	((struct list_head *)0x100)
#define LIST_POISON2	((struct list_head *)0x122)

#define LIST_HEAD_INIT(name)	{ &(name), &(name) }
#define LIST_HEAD(name)		struct list_head name = LIST_HEAD_INIT(name)

/* A head that points at itself is the empty list. */
static inline void INIT_LIST_HEAD(struct list_head *list)
{
	list->next = list;
	list->prev = list;
}

static inline void qksim_list_link(struct list_head *entry,
				   struct list_head *prev,
				   struct list_head *next)
{
	next->prev = entry;
	entry->next = next;
	entry->prev = prev;
	prev->next = entry;
}

static inline void qksim_list_unlink(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	entry->prev->next = entry->next;
}

/* Inserts right after the head, so the newest entry is found first, as on a stack. */
static inline void list_add(struct list_head *entry, struct list_head *head)
{
	qksim_list_link(entry, head, head->next);
}

/* Inserts just before the head, which is the end of the circle, so a forward walk sees entries in
   the order added. */
static inline void list_add_tail(struct list_head *entry,
				 struct list_head *head)
{
	qksim_list_link(entry, head->prev, head);
}

/* The entry must be initialized or added again before it is unlinked once more, since its links
   are no longer usable. */
static inline void list_del(struct list_head *entry)
{
	qksim_list_unlink(entry);
	entry->next = LIST_POISON1;
	entry->prev = LIST_POISON2;
}

/* Leaves the entry pointing at itself, so list_empty() on it is true and a second removal changes
   nothing. */
static inline void list_del_init(struct list_head *entry)
{
	qksim_list_unlink(entry);
	INIT_LIST_HEAD(entry);
}

static inline void list_move(struct list_head *entry, struct list_head *head)
{
	/* Unlinking comes first so that list_add() reads the head's links without this entry, even
	   when it was already the first one. */
	qksim_list_unlink(entry);
	list_add(entry, head);
}

static inline void list_move_tail(struct list_head *entry,
				  struct list_head *head)
{
	qksim_list_unlink(entry);
	list_add_tail(entry, head);
}

static inline int list_empty(const struct list_head *head)
{
	return head->next == head;
}

static inline int list_empty_careful(const struct list_head *head)
{
	struct list_head *next = __atomic_load_n(&head->next, __ATOMIC_ACQUIRE);

	/* Checks both directions, so a list with only one of its two links changed does not pass as
	   empty. */
	return next == head && next == head->prev;
}

static inline int list_is_last(const struct list_head *entry,
			       const struct list_head *head)
{
	return entry->next == head;
}

static inline int list_is_singular(const struct list_head *head)
{
	/* Next and previous also match on an empty list, where both are the head, hence the first
	   test. */
	return !list_empty(head) && head->next == head->prev;
}

/* Moves all entries of @list to the front of @head and empties @list. */
static inline void list_splice_init(struct list_head *list,
				    struct list_head *head)
{
	struct list_head *first = list->next;
	struct list_head *last = list->prev;

	/* An empty list's first and last are the head itself, and going on would link that head in as
	   if it were an entry. */
	if (list_empty(list))
		return;
	first->prev = head;
	last->next = head->next;
	head->next->prev = last;
	head->next = first;
	/* Without this, the old head would still point at entries that now belong to the other list. */
	INIT_LIST_HEAD(list);
}

#define list_entry(ptr, type, member)	container_of(ptr, type, member)
/* Needs a non-empty list: on an empty one it computes a record around the head itself. */
#define list_first_entry(head, type, member) \
	list_entry((head)->next, type, member)
#define list_last_entry(head, type, member) \
	list_entry((head)->prev, type, member)
#define list_first_entry_or_null(head, type, member) \
	(list_empty(head) ? NULL : list_first_entry(head, type, member))
#define list_next_entry(pos, member) \
	list_entry((pos)->member.next, __typeof__(*(pos)), member)
#define list_prev_entry(pos, member) \
	list_entry((pos)->member.prev, __typeof__(*(pos)), member)
#define list_entry_is_head(pos, head, member)	(&(pos)->member == (head))

#define list_for_each(pos, head) \
	for (pos = (head)->next; pos != (head); pos = pos->next)
/* Saves the next link before the body runs, so the body may remove pos, but not n. */
#define list_for_each_safe(pos, n, head) \
	for (pos = (head)->next, n = pos->next; pos != (head); \
	     pos = n, n = pos->next)
/* The body must not unlink pos, whose next link is read afterwards. When the loop runs to its end,
   pos is computed from the head and is no real record. */
#define list_for_each_entry(pos, head, member) \
	for (pos = list_first_entry(head, __typeof__(*(pos)), member); \
	     !list_entry_is_head(pos, head, member); \
	     pos = list_next_entry(pos, member))
#define list_for_each_entry_safe(pos, n, head, member) \
	for (pos = list_first_entry(head, __typeof__(*(pos)), member), \
	     n = list_next_entry(pos, member); \
	     !list_entry_is_head(pos, head, member); \
	     pos = n, n = list_next_entry(n, member))
#define list_for_each_entry_reverse(pos, head, member) \
	for (pos = list_last_entry(head, __typeof__(*(pos)), member); \
	     !list_entry_is_head(pos, head, member); \
	     pos = list_prev_entry(pos, member))
/* Walks from the tail with the previous record saved in n, so pos may be removed or freed in the
   body. */
#define list_for_each_entry_safe_reverse(pos, n, head, member) \
	for (pos = list_last_entry(head, __typeof__(*(pos)), member), \
	     n = list_prev_entry(pos, member); \
	     !list_entry_is_head(pos, head, member); \
	     pos = n, n = list_prev_entry(n, member))

#endif /* QKSIM_LINUX_LIST_H */
