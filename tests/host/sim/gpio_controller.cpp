// SPDX-License-Identifier: GPL-2.0
#include "gpio_controller.h"

#include "kernel_sim.h"

#include <linux/errno.h>
#include <linux/gpio/consumer.h>

#include <cerrno>
#include <utility>

namespace qksim {

// Simulates a bank of GPIO lines and keeps a history of what was done to them. A typical call
// takes the mutex, turns its descriptor into a line with lineOf(), lets an injected failure
// replace the normal result, updates the line's state and records the call. It then drops the
// mutex and runs the hook set for that kind of call. The debounce and configuration calls follow
// the same path but run no hook. Tests prepare failures, hooks and levels beforehand and read back
// copies of the state and the records.
GpioController::GpioController()
{
	for (unsigned int i = 0; i < lineCount; i++)
		descs_[i].line = i;
}

std::optional<int> GpioController::failure(GpioCall call) const
{
	auto found = failures_.find(call);

	if (found == failures_.end())
		return std::nullopt;
	return found->second;
}

void GpioController::record(GpioCall call, unsigned int line, int argument,
			    std::string label, int result,
			    const CallContext &context, bool cansleep)
{
	calls_.push_back({ call, line, argument, std::move(label), result,
			   context, cansleep });
}

// Reads the line's state as it is now, so callers must change the line first. The mutex must be
// held.
void GpioController::recordEvent(GpioCall call, unsigned int line,
				 int argument, const CallContext &context)
{
	const LineState &state = lines_[line];

	events_.push_back({ line, call, argument, state.level(), state.output,
			    context });
}

void GpioController::runHook(GpioCall call, unsigned int line)
{
	// The hook is copied out and run without the mutex, so it may call the controller itself. It
	// may also be replaced meanwhile without harm to the copy that runs.
	std::function<void(unsigned int)> hook;

	{
		std::lock_guard lock(mutex_);
		if (auto found = hooks_.find(call); found != hooks_.end())
			hook = found->second;
	}
	if (hook)
		hook(line);
}

std::optional<unsigned int> GpioController::lineOf(const gpio_desc *desc,
						   const char *what)
{
	if (!desc || desc < descs_.data() || desc >= descs_.data() + lineCount) {
		sim().violations.add(std::string(what) +
				     "() called without a valid descriptor");
		return std::nullopt;
	}

	const unsigned int line = desc->line;
	const auto &holder = lines_[line].holder;

	// Use of a line that is not held under moduleLabel is reported, but the line is still returned
	// and the call goes on. Only a bad descriptor stops it.
	if (!holder || *holder != moduleLabel)
		sim().violations.add(std::string(what) + "() on line " +
				     std::to_string(line) +
				     ", which QkGpio has not requested");
	return line;
}

int GpioController::request(const CallContext &context, unsigned int gpio,
			    const char *label)
{
	int result = 0;

	{
		std::lock_guard lock(mutex_);
		const std::string name = label ? label : "";

		if (gpio >= lineCount) {
			sim().violations.add("gpio_request() of line " +
					     std::to_string(gpio) +
					     ", which does not exist");
			// Such a number must not index lines_, so this test comes first. The call is still
			// recorded, and its hook still runs, with the number as given.
			result = -EINVAL;
		} else if (auto error = failure(GpioCall::request)) {
			// An injected error wins over -EBUSY and leaves the holder as it was.
			result = *error;
		} else if (lines_[gpio].holder) {
			result = -EBUSY;
		} else {
			// A null label was turned into an empty string above; the line then still counts as
			// held, because the optional has a value.
			lines_[gpio].holder = name;
		}
		record(GpioCall::request, gpio, 0, name, result, context);
	}
	runHook(GpioCall::request, gpio);
	return result;
}

void GpioController::free(const CallContext &context, unsigned int gpio)
{
	{
		std::lock_guard lock(mutex_);

		if (gpio >= lineCount) {
			sim().violations.add("gpio_free() of line " +
					     std::to_string(gpio) +
					     ", which does not exist");
		} else if (!lines_[gpio].holder) {
			sim().violations.add("gpio_free() of line " +
					     std::to_string(gpio) +
					     ", which is not requested");
		} else if (*lines_[gpio].holder != moduleLabel) {
			sim().violations.add("gpio_free() of line " +
					     std::to_string(gpio) +
					     ", which " + *lines_[gpio].holder +
					     " holds");
		} else {
			// Only the holder goes. Direction, levels, debounce and bias stay, so the next holder
			// finds the line as it was left.
			lines_[gpio].holder.reset();
		}
		record(GpioCall::free, gpio, 0, {}, 0, context);
	}
	runHook(GpioCall::free, gpio);
}

gpio_desc *GpioController::toDesc(unsigned int gpio)
{
	// Needs no lock: the descriptors are filled in by the constructor and do not change
	// afterwards.
	return gpio < lineCount ? &descs_[gpio] : nullptr;
}

int GpioController::getRawValue(const CallContext &context,
				const gpio_desc *desc, bool cansleep)
{
	int result;
	unsigned int line;

	{
		std::lock_guard lock(mutex_);
		auto found = lineOf(desc, "gpiod_get_raw_value");

		if (!found)
			return -EINVAL;
		line = *found;
		auto error = failure(GpioCall::getRawValue);
		// An output reads back the level it drives, an input the level set by setInputLevel().
		result = error ? *error : lines_[line].level();
		record(GpioCall::getRawValue, line, 0, {}, result, context,
		       cansleep);
	}
	runHook(GpioCall::getRawValue, line);
	return result;
}

void GpioController::setRawValue(const CallContext &context, gpio_desc *desc,
				 int value, bool cansleep)
{
	unsigned int line;

	{
		std::lock_guard lock(mutex_);
		auto found = lineOf(desc, "gpiod_set_raw_value");

		if (!found)
			return;
		line = *found;
		// Stored even while the line is an input, where it does not show: with input 1, setting 0
		// makes driven 0, but the event records argument 0 and level 1.
		lines_[line].driven = value != 0;
		record(GpioCall::setRawValue, line, value, {}, 0, context,
		       cansleep);
		recordEvent(GpioCall::setRawValue, line, value, context);
	}
	runHook(GpioCall::setRawValue, line);
}

int GpioController::directionInput(const CallContext &context,
				   gpio_desc *desc)
{
	int result = 0;
	unsigned int line;

	{
		std::lock_guard lock(mutex_);
		auto found = lineOf(desc, "gpiod_direction_input");

		if (!found)
			return -EINVAL;
		line = *found;
		if (auto error = failure(GpioCall::directionInput)) {
			// A failed change leaves the direction alone and adds no event; the call record below
			// is made either way.
			result = *error;
		} else {
			lines_[line].output = false;
			recordEvent(GpioCall::directionInput, line, 0, context);
		}
		record(GpioCall::directionInput, line, 0, {}, result, context);
	}
	runHook(GpioCall::directionInput, line);
	return result;
}

int GpioController::directionOutputRaw(const CallContext &context,
				       gpio_desc *desc, int value)
{
	int result = 0;
	unsigned int line;

	{
		std::lock_guard lock(mutex_);
		auto found = lineOf(desc, "gpiod_direction_output_raw");

		if (!found)
			return -EINVAL;
		line = *found;
		if (auto error = failure(GpioCall::directionOutputRaw)) {
			result = *error;
		} else {
			lines_[line].output = true;
			// Any nonzero value drives the line to 1, while the records keep the value as passed:
			// 5 gives level 1 and argument 5.
			lines_[line].driven = value != 0;
			recordEvent(GpioCall::directionOutputRaw, line, value,
				    context);
		}
		record(GpioCall::directionOutputRaw, line, value, {}, result,
		       context);
	}
	runHook(GpioCall::directionOutputRaw, line);
	return result;
}

int GpioController::getDirection(const CallContext &context, gpio_desc *desc)
{
	int result;
	unsigned int line;

	{
		std::lock_guard lock(mutex_);
		auto found = lineOf(desc, "gpiod_get_direction");

		if (!found)
			return -EINVAL;
		line = *found;
		if (auto error = failure(GpioCall::getDirection))
			result = *error;
		else
			result = lines_[line].output ? GPIO_LINE_DIRECTION_OUT :
						       GPIO_LINE_DIRECTION_IN;
		record(GpioCall::getDirection, line, 0, {}, result, context);
	}
	runHook(GpioCall::getDirection, line);
	return result;
}

void GpioController::fail(GpioCall call, int error)
{
	std::lock_guard lock(mutex_);
	// Replaces an error set earlier for the same kind of call. free() and setRawValue() have no
	// result to give and do not look here.
	failures_[call] = error;
}

void GpioController::clearFailures()
{
	std::lock_guard lock(mutex_);
	failures_.clear();
}

void GpioController::onCall(GpioCall call,
			    std::function<void(unsigned int line)> hook)
{
	std::lock_guard lock(mutex_);
	hooks_[call] = std::move(hook);
}

void GpioController::claimElsewhere(unsigned int line, std::string label)
{
	std::lock_guard lock(mutex_);
	// Takes the line over whoever holds it. A later request() gets -EBUSY, and a free() by the
	// module is reported. at() throws for a line out of range.
	lines_.at(line).holder = std::move(label);
}

void GpioController::setInputLevel(unsigned int line, int level)
{
	std::lock_guard lock(mutex_);
	lines_.at(line).input = level != 0;
}

void GpioController::setCanSleep(bool canSleep)
{
	std::lock_guard lock(mutex_);
	// The controller only stores this flag; the sleeping and the warnings are done by the entry
	// points that ask canSleep() before they call in.
	canSleep_ = canSleep;
}

bool GpioController::canSleep() const
{
	std::lock_guard lock(mutex_);
	return canSleep_;
}

LineState GpioController::line(unsigned int line) const
{
	std::lock_guard lock(mutex_);
	return lines_.at(line);
}

std::vector<unsigned int> GpioController::requestedLines() const
{
	std::lock_guard lock(mutex_);
	std::vector<unsigned int> requested;

	for (unsigned int i = 0; i < lineCount; i++)
		if (lines_[i].holder)
			requested.push_back(i);
	return requested;
}

std::vector<GpioCallRecord> GpioController::calls() const
{
	std::lock_guard lock(mutex_);
	return calls_;
}

std::vector<GpioCallRecord> GpioController::calls(GpioCall call) const
{
	std::lock_guard lock(mutex_);
	std::vector<GpioCallRecord> matching;

	for (const auto &record : calls_)
		if (record.call == call)
			matching.push_back(record);
	return matching;
}

std::vector<LineEvent> GpioController::events() const
{
	std::lock_guard lock(mutex_);
	return events_;
}

std::vector<LineEvent> GpioController::events(unsigned int line) const
{
	std::lock_guard lock(mutex_);
	std::vector<LineEvent> matching;

	for (const auto &event : events_)
		if (event.line == line)
			matching.push_back(event);
	return matching;
}

int GpioController::setDebounce(const CallContext &context,
				gpio_desc *desc, unsigned int us)
{
	std::lock_guard lock(mutex_);
	const auto line = lineOf(desc, "gpiod_set_debounce");
	// Stands unless a failure is injected or the line was given the feature. An injected error is
	// tested first, so it also applies to lines that have the feature.
	int result = -ENOTSUPP;

	if (!line)
		return -EINVAL;
	if (auto error = failure(GpioCall::setDebounce))
		result = *error;
	else if (debounces_[*line])
		result = 0;
	// Only a successful call changes the stored period, so a refused one leaves the earlier value
	// readable through line().
	if (!result)
		lines_[*line].debounceUs = us;
	record(GpioCall::setDebounce, *line, us, {}, result, context);
	return result;
}

int GpioController::setConfig(const CallContext &context, gpio_desc *desc,
			      unsigned long config)
{
	std::lock_guard lock(mutex_);
	const auto line = lineOf(desc, "gpiod_set_config");
	int result = -ENOTSUPP;

	if (!line)
		return -EINVAL;
	if (auto error = failure(GpioCall::setConfig))
		result = *error;
	else if (biases_[*line])
		result = 0;
	if (!result)
		lines_[*line].bias = config;
	// The record's argument is an int, so the full configuration word is found only in the line's
	// bias.
	record(GpioCall::setConfig, *line, static_cast<int>(config), {},
	       result, context);
	return result;
}

void GpioController::giveDebounce(unsigned int line)
{
	std::lock_guard lock(mutex_);
	// Applies to this one line, which must be below lineCount; setDebounce() on the others keeps
	// answering -ENOTSUPP.
	debounces_[line] = true;
}

void GpioController::giveBias(unsigned int line)
{
	std::lock_guard lock(mutex_);
	biases_[line] = true;
}

void GpioController::reset()
{
	debounces_.fill(false);
	biases_.fill(false);
	std::lock_guard lock(mutex_);
	lines_ = {};
	calls_.clear();
	events_.clear();
	failures_.clear();
	hooks_.clear();
	canSleep_ = false;
}

} // namespace qksim
