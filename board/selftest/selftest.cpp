// SPDX-License-Identifier: MIT
// qkboard-selftest: runs on the emulated board and checks what the board's
// users rely on: the GPIO controller's lines and debugfs, QkDemux's log and
// refusals, and the runner's handling of arguments, status and faults.
//
//   qkboard-selftest board ARG...   the checks; ARG... must be the
//                                   arguments that selftest.sh passes
//   qkboard-selftest edges          the interrupt checks alone (for a
//                                   board whose controller sleeps)
//   qkboard-selftest exit N         exits with status N
//   qkboard-selftest hang           never ends
//   qkboard-selftest do COMMAND     writes COMMAND to qkboard_selftest.ko
//   qkboard-selftest leak-unload    leaks memory from qkboard_selftest.ko,
//                                   then unloads it

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <linux/gpio.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// These paths are the only contact with the modules under test: commands go in and state comes
// back as text lines. The state behind them outlives each check, so every check first sets the
// pulls, logs or refusals it depends on.
const std::string gpioState = "/sys/kernel/debug/qkboard-gpio/state";
const std::string gpioPull = "/sys/kernel/debug/qkboard-gpio/pull";
const std::string gpioTrain = "/sys/kernel/debug/qkboard-gpio/train";
const std::string gpioEdges = "/sys/kernel/debug/qkboard-gpio/edges";
const std::string gpioConfig = "/sys/kernel/debug/qkboard-gpio/config";
const std::string gpioSleeping = "/sys/module/qkboard_gpio/parameters/sleeping";
const std::string demuxLog = "/sys/kernel/debug/qkdemux/log";
const std::string demuxRefuse = "/sys/kernel/debug/qkdemux/refuse";
const std::string selftestDo = "/sys/kernel/debug/qkboard-selftest/do";

// Counts failed checks over the whole run. Only zero at the end gives exit status 0.
int failures;

// A failed check is printed and counted but does not stop the run, so one pass reports every
// mismatch. Errors that make later steps pointless are thrown instead and end up in main.
void check(bool ok, const std::string &what)
{
	if (!ok) {
		std::cout << "FAIL: " << what << std::endl;
		++failures;
	}
}

class Fd {
public:
	Fd(const std::string &path, int flags)
		: fd_(::open(path.c_str(), flags | O_CLOEXEC))
	{
		// When this throws, the object was never constructed, so the destructor does not run and
		// nothing is closed.
		if (fd_ < 0)
			throw std::system_error(errno, std::generic_category(),
						path);
	}
	// Takes ownership of a descriptor that is already open, such as the ones openBank and
	// requestLine return.
	explicit Fd(int fd) : fd_(fd) {}
	// A copy would make two destructors close the same number, and the second could hit a
	// descriptor opened in between.
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;
	~Fd() { ::close(fd_); }
	int get() const { return fd_; }

private:
	int fd_;
};

std::vector<std::string> readLines(const std::string &path)
{
	// The file is opened afresh on each call, so callers get the current debugfs contents and can
	// poll by calling again.
	std::ifstream file(path);
	std::vector<std::string> lines;

	if (!file)
		throw std::system_error(errno, std::generic_category(), path);
	for (std::string line; std::getline(file, line);)
		lines.push_back(line);
	return lines;
}

// Writes text in one write(); returns 0 or the errno of the failure.
int writeFile(const std::string &path, const std::string &text)
{
	// A failed open throws from the constructor; only a failure of the write itself comes back as
	// a return value.
	const Fd fd(path, O_WRONLY);

	// One write matters because the debugfs handlers parse each write as a complete command: a
	// remainder sent separately would be taken for another one.
	return ::write(fd.get(), text.data(), text.size()) ==
			static_cast<ssize_t>(text.size()) ? 0 : errno;
}

// For steps that later checks build on. Checks that expect a refusal call writeFile and compare
// the errno instead.
void mustWrite(const std::string &path, const std::string &text)
{
	const int error = writeFile(path, text);

	if (error)
		throw std::system_error(error, std::generic_category(),
					"write \"" + text + "\" to " + path);
}

std::string lineState(unsigned int line)
{
	const auto lines = readLines(gpioState);

	// Uses the row number as the line number, which holds because row i describes line i, as
	// checkInitialLines verifies. A missing row gives an empty string, which equals no expected
	// state.
	return line < lines.size() ? lines[line] : "";
}

void checkArguments(const std::vector<std::string> &arguments)
{
	// Each argument exercises a different hazard: a space and a comma, quotes with a percent sign
	// and a two-byte UTF-8 character, an empty argument, and a shell wildcard.
	const std::vector<std::string> expected = {
		"a b,c", "\"q\" %x \xc3\xa9", "", "--flag=*"
	};

	check(arguments == expected,
	      "the arguments reach the program unchanged");
}

void checkInitialLines()
{
	const auto lines = readLines(gpioState);
	// The size is tested first, and the loop stops at the first row that differs from "i in 0".
	bool allLowInputs = lines.size() == 160;

	for (std::size_t i = 0; allLowInputs && i < lines.size(); ++i)
		allLowInputs = lines[i] == std::to_string(i) + " in 0";
	check(allLowInputs, "state lists 160 lines, all inputs reading 0");
}

void checkPull()
{
	mustWrite(gpioPull, "109 1\n");
	check(lineState(109) == "109 in 1", "pull 109 1 makes it read 1");
	mustWrite(gpioPull, "159 1");
	check(lineState(159) == "159 in 1", "pull 159 1 without a newline");
	mustWrite(gpioPull, "159 0\n");
	check(lineState(159) == "159 in 0", "pull 159 0 makes it read 0");

	// Covers a line one past the last (160), levels other than 0 and 1, a non-number, missing and
	// extra fields, and negative values.
	for (const char *bad : { "160 1\n", "5 2\n", "x 1\n", "5\n", "\n",
				 "-1 0\n", "5 1 1\n", "5 -1\n" })
		check(writeFile(gpioPull, bad) == EINVAL,
		      std::string("pull \"") + bad + "\" is refused with EINVAL");
}

// The gpio character device of the bank labelled label.
int openBank(const std::string &label)
{
	// Chip numbers are not assumed: each gpiochip node is asked for its label, and the first with
	// the right label and 32 lines wins. The caller owns the returned descriptor; those that do
	// not match are closed here.
	for (const auto &entry : std::filesystem::directory_iterator("/dev")) {
		// rfind with position 0 can match only at the start, so this is a prefix test.
		if (entry.path().filename().string().rfind("gpiochip", 0) != 0)
			continue;
		const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
		gpiochip_info info{};

		if (fd >= 0 && ::ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0 &&
		    label == info.label && info.lines == 32)
			return fd;
		if (fd >= 0)
			::close(fd);
	}
	throw std::runtime_error("no gpio chip labelled " + label);
}

// Requests one line and returns its descriptor, which the caller must close to release the line.
// The level is used only for an output, and a debounce of 0 means no debounce attribute is sent.
int requestLine(const Fd &chip, unsigned int offset, std::uint64_t flags,
		int level, std::uint32_t debounceUs = 0)
{
	gpio_v2_line_request request{};

	request.offsets[0] = offset;
	request.num_lines = 1;
	request.config.flags = flags;
	if (flags & GPIO_V2_LINE_FLAG_OUTPUT) {
		request.config.num_attrs = 1;
		request.config.attrs[0].attr.id =
			GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
		request.config.attrs[0].attr.values = level;
		// Attribute masks index the request's own lines, not the chip's offsets: bit 0 is
		// offsets[0], whatever that offset is.
		request.config.attrs[0].mask = 1;
	}
	if (debounceUs) {
		// Appends after whatever is already there: an input with debounce uses attrs[0], an output
		// with debounce would use attrs[1].
		auto &attr = request.config.attrs[request.config.num_attrs++];

		attr.attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
		attr.attr.debounce_period_us = debounceUs;
		attr.mask = 1;
	}
	std::strcpy(request.consumer, "qkboard-selftest");
	if (::ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &request) != 0)
		throw std::system_error(errno, std::generic_category(),
					"request line");
	return request.fd;
}

void checkGpioLibrary()
{
	const Fd chip(openBank("GPIO3"));

	{
		const Fd line(requestLine(chip, 13, GPIO_V2_LINE_FLAG_OUTPUT, 1));
		// The fields are bits, then mask: this drives the request's first line to 0.
		gpio_v2_line_values values{ 0, 1 };

		check(lineState(109) == "109 out 1",
		      "line 13 of GPIO3 is global line 109, driven high");
		check(::ioctl(line.get(), GPIO_V2_LINE_SET_VALUES_IOCTL,
			      &values) == 0 && lineState(109) == "109 out 0",
		      "setting it low shows in state");
		// The line is left high before its release, so that the state read afterwards can be told
		// from a line reset to low.
		values.bits = 1;
		check(::ioctl(line.get(), GPIO_V2_LINE_SET_VALUES_IOCTL,
			      &values) == 0, "set it high again");
	}
	check(lineState(109) == "109 out 1",
	      "a freed line keeps its direction and level");

	// The line was last driven high. Pulling it to 0 first means that a reading of 0 as an input
	// can only come from the pull.
	mustWrite(gpioPull, "109 0\n");
	{
		const Fd line(requestLine(chip, 13, GPIO_V2_LINE_FLAG_INPUT, 0));
		gpio_v2_line_values values{ 0, 1 };

		check(lineState(109) == "109 in 0", "an input reads its pull");
		mustWrite(gpioPull, "109 1\n");
		check(::ioctl(line.get(), GPIO_V2_LINE_GET_VALUES_IOCTL,
			      &values) == 0 && values.bits == 1,
		      "gpiolib reads the pulled level");
	}
}

// Rebuilds the raw= field of a log line. The record is 20 bytes of pin name, 16 of owner name and
// 4 of mask, unused bytes being zero. The names are copied without a length check, so callers must
// keep them within those sizes.
std::string rawHex(const std::string &pin, const std::string &owner,
		   std::uint32_t mask)
{
	unsigned char record[40] = {};
	std::string hex;
	char digits[3];

	std::memcpy(record, pin.data(), pin.size());
	std::memcpy(record + 20, owner.data(), owner.size());
	// The mask is stored low byte first: mask 1 becomes 01000000 in the hex text.
	for (int i = 0; i < 4; ++i)
		record[36 + i] = mask >> (8 * i);
	for (const unsigned char byte : record) {
		std::snprintf(digits, sizeof(digits), "%02x", byte);
		hex += digits;
	}
	return hex;
}

std::string mask8(std::uint32_t mask)
{
	// Exactly enough: "0x", eight digits and the terminating null.
	char text[11];

	std::snprintf(text, sizeof(text), "0x%08x", mask);
	return text;
}

// Must match qkdemux_show_event character for character. The module escapes special characters in
// names, so the tests use plain printable ones.
std::string requestEvent(const std::string &pin, const std::string &owner,
			 std::uint32_t mask, int kernel, int result)
{
	return "request pin=" + pin + " owner=" + owner + " mask=" +
	       mask8(mask) + " kernel=" + std::to_string(kernel) +
	       " result=" + std::to_string(result) +
	       " raw=" + rawHex(pin, owner, mask);
}

// A release has no caller kind and no result, so its log line leaves both out.
std::string cancelEvent(const std::string &pin, const std::string &owner,
			std::uint32_t mask)
{
	return "cancel pin=" + pin + " owner=" + owner + " mask=" +
	       mask8(mask) + " raw=" + rawHex(pin, owner, mask);
}

// Makes a claim through the kernel module and returns 0, or EREMOTEIO when QkDemux refused it; the
// refusal's own result shows only in the log. An empty owner leaves two spaces in a row, which the
// module's strsep reads as an empty word.
int claim(const std::string &pin, const std::string &owner,
	  std::uint32_t mask, int kernel)
{
	std::ostringstream command;

	command << "request " << pin << ' ' << owner << ' ' << mask << ' '
		<< kernel;
	return writeFile(selftestDo, command.str());
}

void checkDemux()
{
	// Clearing first matters because the whole log is compared below, entry by entry.
	mustWrite(demuxLog, "clear\n");
	check(readLines(demuxLog).empty(), "the log is empty after clear");
	check(readLines(demuxRefuse) == std::vector<std::string>{ "none" },
	      "nothing is refused at first");

	check(claim("GPIO3_B5", "audio", 1, 0) == 0, "a claim is granted");
	check(claim("GPIO4_D7", "kernelcaller", 0xffffffff, 1) == 0,
	      "a kernel caller's claim is granted");
	mustWrite(demuxRefuse, "pin GPIO3_B5 -1\n");
	check(readLines(demuxRefuse) ==
		      std::vector<std::string>{ "pin GPIO3_B5 -1" },
	      "refuse shows the pin refusal");
	check(claim("GPIO3_B5", "audio", 1, 0) == EREMOTEIO,
	      "a claim of the refused pin is refused");
	check(claim("GPIO3_B4", "audio", 1, 0) == 0,
	      "another pin is still granted");
	mustWrite(demuxRefuse, "all 5");
	check(readLines(demuxRefuse) == std::vector<std::string>{ "all 5" },
	      "refuse shows the refusal of all claims");
	check(claim("GPIO0_A0", "", 0, 0) == EREMOTEIO, "every claim is refused");
	mustWrite(demuxRefuse, "none\n");
	check(claim("GPIO0_A0", "x", 0, 0) == 0, "none grants again");
	mustWrite(selftestDo, "cancel GPIO3_B5 audio 1");

	// Refused claims are logged too, with the configured results -1 and 5 that the writer saw only
	// as EREMOTEIO.
	const std::vector<std::string> expected = {
		requestEvent("GPIO3_B5", "audio", 1, 0, 0),
		requestEvent("GPIO4_D7", "kernelcaller", 0xffffffff, 1, 0),
		requestEvent("GPIO3_B5", "audio", 1, 0, -1),
		requestEvent("GPIO3_B4", "audio", 1, 0, 0),
		requestEvent("GPIO0_A0", "", 0, 0, 5),
		requestEvent("GPIO0_A0", "x", 0, 0, 0),
		cancelEvent("GPIO3_B5", "audio", 1),
	};
	const auto log = readLines(demuxLog);
	check(log == expected, "the log holds every claim and release in order");
	if (log != expected)
		for (const auto &line : log)
			std::cout << "  log: " << line << "\n";

	// A result of 0 is refused because it would mean a grant. The 20-character pin name leaves no
	// room for its terminating null, and "none x" fails because none takes no argument.
	for (const char *bad : { "all 0", "all", "all x", "pin", "pin GPIO3_B5",
				 "pin GPIO3_B5 0", "pin GPIO3_B5 1 2", "none x",
				 "bogus", "pin 01234567890123456789 1" })
		check(writeFile(demuxRefuse, bad) == EINVAL,
		      std::string("refuse \"") + bad + "\" is EINVAL");
	check(writeFile(demuxLog, "bogus") == EINVAL, "log takes only clear");
	check(readLines(demuxRefuse) == std::vector<std::string>{ "none" },
	      "a refused command changes nothing");

	// 300 claims overrun the 256-entry ring by 44, so owners o0 to o43 are dropped and o44 becomes
	// the oldest kept.
	mustWrite(demuxLog, "clear");
	for (int i = 0; i < 300; ++i)
		claim("GPIO1_A1", "o" + std::to_string(i), 0, 0);
	const auto full = readLines(demuxLog);
	check(full.size() == 256 &&
		      full.front() == requestEvent("GPIO1_A1", "o44", 0, 0, 0) &&
		      full.back() == requestEvent("GPIO1_A1", "o299", 0, 0, 0),
	      "the log keeps the newest 256 events");
	mustWrite(demuxLog, "clear\n");
	check(readLines(demuxLog).empty(), "clear empties a full log");
}

// The probe sees a stretch of 20 ms with interrupts masked, and a reset
// forgets it.
void checkProbe()
{
	// Loads the probe only for this check and unloads it at the end, since its 100 us timer slows
	// everything else. The probe watches CPU 0, while mask-irqs masks the processor that the write
	// runs on.
	const std::string probe = "/sys/kernel/debug/qkboard-probe/";
	const auto longestNs = [&] {
		return std::stoull(readLines(probe + "longest_gap_ns").at(0));
	};
	const int fd = ::open("/lib/modules/qkboard_probe.ko",
			      O_RDONLY | O_CLOEXEC);

	if (fd < 0 || ::syscall(SYS_finit_module, fd, "", 0) != 0)
		throw std::system_error(errno, std::generic_category(),
					"load qkboard_probe.ko");
	::close(fd);

	// Discards any gap recorded since loading, so that what follows comes from the masked stretch.
	mustWrite(probe + "reset", "1\n");
	mustWrite(selftestDo, "mask-irqs 20");
	/*
	 * The probe records the stretch when its timer next runs, which on a
	 * loaded host may come later than a millisecond after the unmask.
	 */
	auto masked = longestNs();
	// Polls until the gap reaches 20 ms (20,000,000 ns), giving up after 1000 sleeps of 1 ms.
	for (int i = 0; i < 1000 && masked < 20000000; ++i) {
		::usleep(1000);
		masked = longestNs();
	}
	check(masked >= 20000000 && masked < 1000000000,
	      "the probe sees 20 ms masked (" + std::to_string(masked) +
		      " ns)");
	mustWrite(probe + "reset", "1\n");
	check(longestNs() < 20000000, "a reset of the probe forgets it");

	// With O_NONBLOCK the unload fails at once if the module is in use, instead of waiting.
	if (::syscall(SYS_delete_module, "qkboard_probe", O_NONBLOCK) != 0)
		throw std::system_error(errno, std::generic_category(),
					"unload qkboard_probe");
}

// The edge events of a line request: (edge, line_seqno) as read, waiting
// up to timeoutMs for each, until count have come or none comes.
struct Edge {
	std::uint32_t id;
	// Numbered across all lines of the request, while lineSeqno counts one line's events. With one
	// line per request the two are equal.
	std::uint32_t seqno;
	std::uint32_t lineSeqno;
	bool operator==(const Edge &) const = default;
};

// The timeout applies to each event, not to the whole call, and running out of events is not an
// error: the caller gets what came. Asking for one more than expected is how the checks prove that
// no extra edge arrives.
std::vector<Edge> readEdges(const Fd &line, std::size_t count,
			    int timeoutMs = 1000)
{
	std::vector<Edge> edges;
	pollfd ready{ line.get(), POLLIN, 0 };
	gpio_v2_line_event event{};

	while (edges.size() < count && ::poll(&ready, 1, timeoutMs) == 1) {
		if (::read(line.get(), &event, sizeof(event)) !=
		    static_cast<ssize_t>(sizeof(event)))
			throw std::system_error(errno, std::generic_category(),
						"read an edge event");
		edges.push_back({ event.id, event.seqno, event.line_seqno });
	}
	return edges;
}

// Formats edges for a failure message, for example " rising#1 falling#2".
std::string edgesText(const std::vector<Edge> &edges)
{
	std::string text;

	for (const auto &edge : edges)
		text += " " + std::string(edge.id == GPIO_V2_LINE_EVENT_RISING_EDGE ?
					  "rising" : "falling") + "#" +
			std::to_string(edge.seqno);
	return text.empty() ? " none" : text;
}

// Edges that alternate from the given one, seqno and line_seqno from 1.
std::vector<Edge> alternating(std::uint32_t first, std::size_t count)
{
	std::vector<Edge> edges;

	// Odd positions get the first edge, even ones the other. XOR with the difference of the two
	// ids swaps them: rising is 1 and falling 2, so 1 ^ 3 = 2 and 2 ^ 3 = 1.
	for (std::uint32_t i = 1; i <= count; ++i)
		edges.push_back({ i % 2 ? first :
				  first ^ (GPIO_V2_LINE_EVENT_RISING_EDGE ^
					   GPIO_V2_LINE_EVENT_FALLING_EDGE),
				  i, i });
	return edges;
}

// The interrupts that /proc/interrupts counts for the controller's hwirq.
unsigned long long interruptCount(unsigned int hwirq)
{
	for (const auto &row : readLines("/proc/interrupts")) {
		std::istringstream words(row);
		std::vector<std::string> fields;

		for (std::string word; words >> word;)
			fields.push_back(word);
		// The controller's name is followed by the hwirq. fields[0] is the interrupt number with
		// its colon, so fields[1] is the count of the first processor column. No matching row
		// gives 0.
		for (std::size_t i = 0; i + 1 < fields.size(); ++i)
			if (fields[i] == "qkboard-gpio" &&
			    fields[i + 1] == std::to_string(hwirq))
				return std::stoull(fields.at(1));
	}
	return 0;
}

std::string configOf(unsigned int line)
{
	for (const auto &row : readLines(gpioConfig))
		if (row.rfind(std::to_string(line) + " ", 0) == 0)
			return row;
	return "";
}

constexpr std::uint64_t bothEdges = GPIO_V2_LINE_FLAG_INPUT |
				    GPIO_V2_LINE_FLAG_EDGE_RISING |
				    GPIO_V2_LINE_FLAG_EDGE_FALLING;

// Edges set from debugfs reach a line request of the GPIO character
// device through the controller's interrupts: each edge, the edges asked
// for only, and a train of them.
void checkEdgeEvents()
{
	const Fd bank3(openBank("GPIO3"));

	mustWrite(gpioPull, "116 0\n");
	{
		const Fd line(requestLine(bank3, 20, bothEdges, 0));
		std::vector<Edge> got;

		// Each edge is read before the next: a controller that sleeps
		// raises edges that come together as one interrupt.
		for (const char *level : { "1", "0" }) {
			mustWrite(gpioPull, std::string("116 ") + level);
			for (const auto &edge : readEdges(line, 1))
				got.push_back(edge);
		}
		check(got == alternating(GPIO_V2_LINE_EVENT_RISING_EDGE, 2),
		      "both edges of GPIO3_20 arrive, in order:" +
			      edgesText(got));
		// Compares the total, not a difference, so nothing earlier in the run may have raised this
		// interrupt.
		check(interruptCount(116) == 2,
		      "/proc/interrupts counts 2 of hwirq 116");
	}
	{
		// The earlier request was released at the end of its block, so this one numbers its events
		// from 1 again.
		const Fd line(requestLine(bank3, 20,
					  GPIO_V2_LINE_FLAG_INPUT |
						  GPIO_V2_LINE_FLAG_EDGE_RISING,
					  0));
		std::vector<Edge> got;

		for (const char *level : { "1", "0", "1", "0" }) {
			mustWrite(gpioPull, std::string("116 ") + level);
			// Only a rising edge is awaited; waiting after a fall would just run into the timeout.
			if (level[0] == '1')
				for (const auto &edge : readEdges(line, 1))
					got.push_back(edge);
		}
		// Waits another 100 ms for an event that should not come, such as the last falling edge.
		for (const auto &edge : readEdges(line, 1, 100))
			got.push_back(edge);
		check(got == std::vector<Edge>{
			      { GPIO_V2_LINE_EVENT_RISING_EDGE, 1, 1 },
			      { GPIO_V2_LINE_EVENT_RISING_EDGE, 2, 2 } },
		      "a rising-edge request sees the rising edges only:" +
			      edgesText(got));
	}
	{
		const Fd line(requestLine(bank3, 20, bothEdges, 0));

		mustWrite(gpioEdges, "clear\n");
		// Far enough apart for the character device's thread, which
		// reads the level for each edge, on a debug kernel that sleeps.
		mustWrite(gpioTrain, "116 20 10000000\n");
		// Asks for 21 so that a surplus edge would show. The 500 ms wait is far above the 10 ms
		// between edges, so it ends the read only once the train is over.
		const auto got = readEdges(line, 21, 500);
		check(got == alternating(GPIO_V2_LINE_EVENT_RISING_EDGE, 20),
		      "a train of 20 edges at 10 ms arrives whole:" +
			      edgesText(got));
		const auto log = readLines(gpioEdges);
		// Rows start with the edge's number, the line and the new level. From low, odd edges go to
		// 1 and even ones to 0, so the 20th ends at 0.
		check(log.size() == 20 && log.front().rfind("1 116 1 ", 0) == 0 &&
			      log.back().rfind("20 116 0 ", 0) == 0,
		      "the edges file lists the train's 20 edges");
	}
	for (const char *bad : { "116 1\n", "116 1 1 1\n", "160 1 100000\n",
				 "116 1 4999\n", "116 1 1000000001\n",
				 "116 x 100000\n" })
		check(writeFile(gpioTrain, bad) == EINVAL,
		      std::string("train \"") + bad + "\" is EINVAL");
}

// GPIO4_0..7 debounce in hardware: a pulse shorter than the period never
// shows, a level that holds does, once.
void checkDebounce()
{
	const Fd bank4(openBank("GPIO4"));

	mustWrite(gpioPull, "128 0\n");
	const Fd line(requestLine(bank4, 0, bothEdges, 0, 2000));

	check(configOf(128) == "128 disabled 2000",
	      "the request's debounce reached GPIO4_0's controller");
	// Two edges 300,000 ns apart make one 300 us pulse that ends low again, well inside the 2000
	// us period.
	mustWrite(gpioTrain, "128 2 300000\n");
	check(readEdges(line, 1, 100).empty(),
	      "a 300 us pulse on a line debounced at 2 ms is filtered");
	check(lineState(128) == "128 in 0", "the filtered pulse never reads 1");
	mustWrite(gpioPull, "128 1\n");
	// Asks for two events to prove there is just one. Its sequence number of 1 also shows that the
	// filtered pulse was never numbered.
	const auto got = readEdges(line, 2, 100);
	check(got == std::vector<Edge>{ { GPIO_V2_LINE_EVENT_RISING_EDGE, 1, 1 } },
	      "a level that held gives one edge:" + edgesText(got));
	check(lineState(128) == "128 in 1", "the level that held reads 1");

	const Fd bank3(openBank("GPIO3"));
	// Built by hand because requestLine throws on failure, and here a refusal is one of the two
	// valid outcomes.
	gpio_v2_line_request request{};
	request.offsets[0] = 20;
	request.num_lines = 1;
	request.config.flags = bothEdges;
	request.config.num_attrs = 1;
	request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
	request.config.attrs[0].attr.debounce_period_us = 2000;
	request.config.attrs[0].mask = 1;
	// The character device debounces in software with a hard handler,
	// which a nested threaded interrupt (a sleeping controller) refuses.
	const bool nested =
		readLines(gpioSleeping) == std::vector<std::string>{ "Y" };
	const int ret = ::ioctl(bank3.get(), GPIO_V2_GET_LINE_IOCTL, &request);
	// errno is saved at once, before building the message can change it.
	const int error = ret < 0 ? errno : 0;
	check(error == (nested ? EINVAL : 0),
	      "GPIO3_20 has no debounce: the character device debounces it"
	      " where the interrupt is not nested (errno " +
		      std::to_string(error) + ")");
	if (ret == 0)
		::close(request.fd);
}

// Bias on GPIO4_0..15 sets what an undriven line reads; elsewhere the
// controller has none, and GPIO4_16..23 have no interrupt.
void checkBiasAndNoInterrupt()
{
	const Fd bank4(openBank("GPIO4"));
	const Fd bank3(openBank("GPIO3"));
	// Holds the bank by reference, because Fd cannot be copied. The state text doubles as the
	// source of the global line number.
	struct Case {
		const Fd &bank;
		unsigned int offset;
		std::uint64_t bias;
		const char *state;
		const char *config;
	};
	const Case cases[] = {
		{ bank4, 8, GPIO_V2_LINE_FLAG_BIAS_PULL_UP, "136 in 1",
		  "136 pull-up 0" },
		{ bank4, 8, GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN, "136 in 0",
		  "136 pull-down 0" },
		{ bank4, 15, GPIO_V2_LINE_FLAG_BIAS_PULL_UP, "143 in 1",
		  "143 pull-up 0" },
		{ bank4, 15, GPIO_V2_LINE_FLAG_BIAS_DISABLED, "143 in 0",
		  "143 disabled 0" },
		{ bank3, 20, GPIO_V2_LINE_FLAG_BIAS_PULL_UP, "116 in 0", "" },
	};

	for (const auto &c : cases) {
		// stoul stops at the first space, so "136 in 1" gives 136.
		const unsigned int global = std::stoul(c.state);

		// Takes the drive off the line, so that only the bias requested next decides what it
		// reads.
		mustWrite(gpioPull, std::to_string(global) + " z\n");
		// Released at the end of each pass, which lets the next case request the same line with
		// another bias.
		const Fd line(requestLine(c.bank, c.offset,
					  GPIO_V2_LINE_FLAG_INPUT | c.bias, 0));
		check(lineState(global) == c.state &&
			      configOf(global) == c.config,
		      std::string("undriven with its bias: ") + c.state +
			      " [" + configOf(global) + "]");
	}
	mustWrite(gpioPull, "136 1\n");
	check(lineState(136) == "136 in 1", "a driven line reads its drive");

	// The first and last offsets of the range without interrupts.
	for (unsigned int offset : { 16u, 23u }) {
		gpio_v2_line_request request{};
		request.offsets[0] = offset;
		request.num_lines = 1;
		request.config.flags = bothEdges;
		const int ret = ::ioctl(bank4.get(), GPIO_V2_GET_LINE_IOCTL,
					&request);
		check(ret < 0 && errno == ENXIO,
		      "GPIO4_" + std::to_string(offset) +
			      " has no interrupt: ENXIO");
	}
	// Kept as a plain int because the request may fail: the exception is turned into a failed
	// check, and the run goes on to its summary.
	int plain = -1;
	try {
		plain = requestLine(bank4, 16, GPIO_V2_LINE_FLAG_INPUT, 0);
	} catch (const std::system_error &) {
	}
	check(plain >= 0, "GPIO4_16 is still an input without edges");
	if (plain >= 0)
		::close(plain);
}

int runEdgeChecks()
{
	checkEdgeEvents();
	checkDebounce();
	checkBiasAndNoInterrupt();
	std::cout << (failures ? "edges FAILED" : "edges passed") << std::endl;
	return failures ? 1 : 0;
}

// The order matters: checkInitialLines expects untouched lines, so it must come before checkPull
// and everything else that drives or pulls them.
int runChecks(const std::vector<std::string> &arguments)
{
	// The runner must not mistake the program's output for the kernel's.
	std::cout << "WARNING: this line is the program's own output"
		  << std::endl;

	checkArguments(arguments);
	checkInitialLines();
	checkPull();
	checkGpioLibrary();
	checkDemux();
	checkProbe();
	checkEdgeEvents();
	checkDebounce();
	checkBiasAndNoInterrupt();

	std::cout << (failures ? "selftest FAILED" : "selftest passed")
		  << std::endl;
	return failures ? 1 : 0;
}

} // namespace

// Picks the mode from the first argument. Exit status 0 means passed, 1 a failed check or an
// exception, and 2 a wrong command line; the exit mode returns the number it was given.
int main(int argc, char **argv)
{
	const std::vector<std::string> args(argv + 1, argv + argc);

	try {
		// Takes any number of further arguments, even none, and leaves it to checkArguments to
		// judge them.
		if (!args.empty() && args[0] == "board")
			return runChecks({ args.begin() + 1, args.end() });
		if (args.size() == 1 && args[0] == "edges")
			return runEdgeChecks();
		if (args.size() == 2 && args[0] == "exit")
			return std::stoi(args[1]);
		if (args.size() == 1 && args[0] == "hang")
			for (;;)
				::pause();
		if (args.size() == 2 && args[0] == "do") {
			// The command must arrive as one argument, for example "mask-irqs 20", since exactly
			// two arguments are accepted.
			mustWrite(selftestDo, args[1]);
			return 0;
		}
		if (args.size() == 1 && args[0] == "leak-unload") {
			// mustWrite closes the debugfs file before it returns, so this program no longer holds
			// it open when the non-blocking unload runs.
			mustWrite(selftestDo, "leak");
			if (::syscall(SYS_delete_module, "qkboard_selftest",
				      O_NONBLOCK) != 0)
				throw std::system_error(errno,
					std::generic_category(), "unload");
			return 0;
		}
	} catch (const std::exception &e) {
		// Printed with the same prefix as a failed check, so an aborted run shows up in the output
		// in the same way.
		std::cout << "FAIL: " << e.what() << std::endl;
		return 1;
	}
	std::cerr << "usage: qkboard-selftest board ARG... | edges | exit N | hang | do COMMAND | leak-unload\n";
	return 2;
}
