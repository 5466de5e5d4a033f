// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/* The descriptor that gpio_to_desc() hands out: one per line. */
struct gpio_desc {
	unsigned int line;
};

namespace qksim {

enum class GpioCall {
	request,
	free,
	getRawValue,
	setRawValue,
	directionInput,
	directionOutputRaw,
	getDirection,
	setDebounce,
	setConfig,
};

struct GpioCallRecord {
	GpioCall call;
	unsigned int line;
	/* The value or label passed, where the call takes one. */
	int argument;
	std::string label;
	/* What the call returned, 0 for those that return nothing. */
	int result;
	CallContext context;
	/* A value call made through its _cansleep form. */
	bool cansleep = false;
};

/* A call that drove a line: a level set or a change of direction. */
struct LineEvent {
	unsigned int line;
	GpioCall call;
	int argument;
	/* The level the line shows afterwards: 0 or 1. */
	int level;
	bool output;
	CallContext context;
};

struct LineState {
	/* The label of whoever requested the line. */
	std::optional<std::string> holder;
	bool output = false;
	int driven = 0;
	int input = 0;
	/* The debounce period and the packed bias configuration last set. */
	unsigned int debounceUs = 0;
	unsigned long bias = 0;

	int level() const { return output ? driven : input; }
};

/*
 * The board's GPIO controller: 160 lines (5 banks of 32) whose values can be
 * set with interrupts masked. Every call is recorded; each kind of call can
 * be made to fail with a chosen error.
 */
class GpioController {
public:
	static constexpr unsigned int lineCount = 160;
	/* The label under which the module requests its lines. */
	static constexpr const char *moduleLabel = "QkGpioApi_request";

	GpioController();

	int request(const CallContext &context, unsigned int gpio,
		    const char *label);
	void free(const CallContext &context, unsigned int gpio);
	gpio_desc *toDesc(unsigned int gpio);
	/* @cansleep: the call came through its _cansleep form. */
	int getRawValue(const CallContext &context, const gpio_desc *desc,
			bool cansleep);
	void setRawValue(const CallContext &context, gpio_desc *desc,
			 int value, bool cansleep);
	int directionInput(const CallContext &context, gpio_desc *desc);
	int directionOutputRaw(const CallContext &context, gpio_desc *desc,
			       int value);
	int getDirection(const CallContext &context, gpio_desc *desc);
	/* -ENOTSUPP unless the line was given the feature. */
	int setDebounce(const CallContext &context, gpio_desc *desc,
			unsigned int us);
	int setConfig(const CallContext &context, gpio_desc *desc,
		      unsigned long config);
	/* Lines that debounce in hardware, and lines that take a bias. */
	void giveDebounce(unsigned int line);
	void giveBias(unsigned int line);

	/* Every later call of @call returns @error (negative) until cleared. */
	void fail(GpioCall call, int error);
	void clearFailures();
	/* Runs @hook after each @call, as an interrupt or a peer could. */
	void onCall(GpioCall call, std::function<void(unsigned int line)> hook);
	/* A line that another driver holds. */
	void claimElsewhere(unsigned int line, std::string label);
	/* The level an input line reads. */
	void setInputLevel(unsigned int line, int level);
	/*
	 * A controller whose value and direction calls may sleep, as one
	 * behind a bus does (gpiolib's can_sleep): each of its calls then
	 * sleeps for a bus transfer, and the value calls that are not of the
	 * _cansleep form are gpiolib's WARN_ON(can_sleep).
	 */
	void setCanSleep(bool canSleep);
	bool canSleep() const;

	LineState line(unsigned int line) const;
	std::vector<unsigned int> requestedLines() const;
	std::vector<GpioCallRecord> calls() const;
	std::vector<GpioCallRecord> calls(GpioCall call) const;
	std::vector<LineEvent> events() const;
	std::vector<LineEvent> events(unsigned int line) const;

	void reset();

private:
	/* Checks a descriptor; the line must be one that QkGpio requested. */
	std::optional<unsigned int> lineOf(const gpio_desc *desc,
					   const char *what);
	std::optional<int> failure(GpioCall call) const;
	void record(GpioCall call, unsigned int line, int argument,
		    std::string label, int result, const CallContext &context,
		    bool cansleep = false);
	void recordEvent(GpioCall call, unsigned int line, int argument,
			 const CallContext &context);
	void runHook(GpioCall call, unsigned int line);

	mutable std::mutex mutex_;
	std::array<gpio_desc, lineCount> descs_;
	std::array<LineState, lineCount> lines_;
	std::vector<GpioCallRecord> calls_;
	std::vector<LineEvent> events_;
	std::map<GpioCall, int> failures_;
	std::map<GpioCall, std::function<void(unsigned int)>> hooks_;
	bool canSleep_ = false;
	std::array<bool, lineCount> debounces_{};
	std::array<bool, lineCount> biases_{};
};

} // namespace qksim
