/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: lists that RCU readers walk while a writer, under its
 * lock, changes them. An entry is published whole; a deleted entry keeps
 * its way on for the readers still on it, and its way back is poisoned.
 */
#ifndef QKSIM_LINUX_RCULIST_H
#define QKSIM_LINUX_RCULIST_H

#include <linux/list.h>
#include <linux/rcupdate.h>

static inline void list_add_tail_rcu(struct list_head *entry,
				     struct list_head *head)
{
	struct list_head *prev = head->prev;

	entry->next = head;
	entry->prev = prev;
	__atomic_store_n(&prev->next, entry, __ATOMIC_RELEASE);
	head->prev = entry;
}

static inline void list_del_rcu(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	__atomic_store_n(&entry->prev->next, entry->next, __ATOMIC_RELEASE);
	entry->prev = LIST_POISON2;
}

#define list_for_each_entry_rcu(pos, head, member) \
	for (pos = list_entry(__atomic_load_n(&(head)->next, \
					      __ATOMIC_ACQUIRE), \
			      __typeof__(*(pos)), member); \
	     !list_entry_is_head(pos, head, member); \
	     pos = list_entry(__atomic_load_n(&(pos)->member.next, \
					      __ATOMIC_ACQUIRE), \
			      __typeof__(*(pos)), member))

#endif /* QKSIM_LINUX_RCULIST_H */
