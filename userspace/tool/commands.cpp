// SPDX-License-Identifier: MIT
#include "commands.hpp"

#include <cctype>
#include <cstdio>
#include <string>

#include "claim_text.hpp"
#include "edges.hpp"
#include "monitor.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/hex_bytes.hpp"

namespace qkgpio::tool {
namespace {

using base::hex;
using base::quoted;

void print(const std::string &text)
{
	std::fputs(text.c_str(), stdout);
}

void printHandle(std::uint32_t handle)
{
	print(hex(handle) + "\n");
}

// Direction and level of a standing claim, read through its handle;
// empty when the claim ended meanwhile, or when the device cannot be
// opened (info needs only the listing, which anyone may read).
struct LineState {
	std::string direction;
	std::string level;
};

LineState lineState(Session &session, const ClaimInfo &claim)
{
	if (claim.ended)
		return {};
	const Device *device = session.deviceIfAvailable();
	if (!device)
		return {};
	try {
		const Claim adopted = device->adopt(claim.handle);
		return {std::string(toString(adopted.direction())),
			std::string(toString(adopted.read()))};
	} catch (const std::system_error &) {
		return {};
	}
}

// The claim's object of info --json: the listing's fields, then the
// line's direction and level (null once the claim ended).
JsonObject heldObject(const ClaimInfo &claim, const LineState &state)
{
	JsonObject object = claimObject(claim);
	const auto addState = [&](std::string_view key, const std::string &text) {
		if (text.empty())
			object.addNull(key);
		else
			object.addString(key, text);
	};
	addState("direction", state.direction);
	addState("level", state.level);
	return object;
}

void list(Session &session, const CommandLine &line, Operands &operands)
{
	operands.finish();
	const auto claims = session.claims();
	print(line.json ? claimsJson(claims) : claimTable(claims));
}

void info(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	operands.finish();
	std::vector<ClaimInfo> held;
	for (const auto &claim : session.claims())
		if (claim.pin == pin)
			held.push_back(claim);

	const std::string where = pin.muxName() + " (" + pin.lineName() +
				  ", global line " +
				  std::to_string(pin.globalLine()) + ")";
	if (line.json) {
		std::vector<JsonObject> claims;
		for (const auto &claim : held)
			claims.push_back(
				heldObject(claim, lineState(session, claim)));
		JsonObject object;
		object.addString("pin", pin.lineName())
			.addString("bank_pin", pin.muxName())
			.addNumber("line", pin.globalLine())
			.addArray("claims", claims);
		print(object.text() + "\n");
		return;
	}
	if (held.empty()) {
		print(where + ": not claimed\n");
		return;
	}
	for (const auto &claim : held) {
		std::string text = where + ": ";
		if (claim.ended) {
			text += "held by the cancelled claim " +
				hex(claim.handle) + " of " +
				quoted(claim.owner) +
				" until its operation ends\n";
		} else {
			const auto state = lineState(session, claim);
			text += "held by " + quoted(claim.owner) + " (handle " +
				hex(claim.handle) + ")\n";
			if (!state.direction.empty())
				text += "  direction: " + state.direction +
					"\n  level:     " + state.level + "\n";
		}
		text += "  made by:   " + escapeBytes(claim.process) +
			" (tgid " + std::to_string(claim.tgid) + ", pid " +
			std::to_string(claim.pid) + "), kind " +
			std::to_string(claim.kind) + ", mask " +
			hex(claim.mask) + "\n";
		print(text);
	}
}

void set(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	const Level level = operands.level();
	operands.finish();
	if (!line.owner)
		throw UsageError("set needs --owner NAME");
	const std::string owner = ownerName(*line.owner);

	// The library's rule for the end of a scope: a claim that this run
	// made is cancelled, one that it joined (of this pin and owner, which
	// stood before) stays, as do the claims that --keep asks for. A
	// failure below cancels a claim made here as the Claim goes.
	Claim claim = session.device().claim(
		pin, owner, line.mask.value_or(0),
		line.keep ? OnDestruction::keep : OnDestruction::cancel);
	if (line.bias)
		claim.setBias(*line.bias);
	claim.setDirection(Direction::output, level);
	if (line.keep) {
		printHandle(claim.handle());
	} else if (claim.joined()) {
		std::fprintf(stderr,
			     "qkgpio: %s stays claimed: this run joined the "
			     "claim %s that stood before\n",
			     pin.muxName().c_str(), hex(claim.handle()).c_str());
	} else {
		claim.cancel();
	}
}

// request PIN OWNER [MASK], or with --owner and --mask as set takes them.
void request(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	const std::string owner =
		ownerName(line.owner ? *line.owner : operands.word("OWNER"));
	std::uint32_t mask = line.mask.value_or(0);
	if (!line.owner && !line.mask && !operands.empty())
		mask = operands.number("MASK");
	operands.finish();
	// A bias that fails cancels the claim, if this run made it.
	Claim claim = session.device().claim(
		pin, owner, mask,
		line.bias ? OnDestruction::cancel : OnDestruction::keep);
	if (line.bias)
		claim.setBias(*line.bias);
	printHandle(claim.detach());
}

// The commands on a claim by its handle: the operands are checked in full
// before the claim is adopted.
void cancel(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	operands.finish();
	session.adopt(handle).cancel();
}

void getDirection(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	operands.finish();
	print(std::string(toString(session.adopt(handle).direction())) + "\n");
}

void setDirection(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	const auto direction = operands.direction();
	auto level = Level::low;
	if (direction == Direction::output)
		level = operands.level();
	operands.finish();
	session.adopt(handle).setDirection(direction, level);
}

void read(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	operands.finish();
	print(std::string(toString(session.adopt(handle).read())) + "\n");
}

void write(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	const auto level = operands.level();
	operands.finish();
	session.adopt(handle).write(level);
}

void amp(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	const auto count = operands.number("COUNT");
	operands.finish();
	session.adopt(handle).sendAmplifierPulses(count);
}

void readGroup(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	operands.finish();
	printHandle(session.adopt(handle).readGroup());
}

void writeGroup(Session &session, const CommandLine &, Operands &operands)
{
	const auto handle = operands.number("HANDLE");
	const auto value = operands.number("VALUE");
	operands.finish();
	session.adopt(handle).writeGroup(value);
}

void printRegistry(Session &session, const CommandLine &, Operands &operands)
{
	operands.finish();
	session.device().print();
}

void clear(Session &session, const CommandLine &, Operands &operands)
{
	operands.finish();
	session.device().clear();
}

constexpr std::string_view pinText =
	"PIN is GROUP:NUM, GPIO<group>_<num>, GPIO<group>_<bank A-D><0-7> or\n"
	"the global line number 0-159: 3:13, GPIO3_13, GPIO3_B5 and 109 are\n"
	"one pin.\n";
constexpr std::string_view levelText =
	"LEVEL is 0/1, low/high, off/on, inactive/active or false/true, in\n"
	"any letter case.\n";
constexpr std::string_view numberText =
	"Numbers are decimal or 0x-prefixed hexadecimal.\n";
constexpr std::string_view periodText =
	"PERIOD is a number and a unit: 10ms, 500us, 1.5s (without a\n"
	"unit, --debounce counts microseconds and --timeout seconds).\n";
constexpr std::string_view biasText =
	"BIAS is pull-up, pull-down, disabled or as-is.\n";

const Command table[] = {
	{"list", "[--json]", "show every claim, newest first",
	 "Shows the module's claims listing: handle, pin, owner, caller kind\n"
	 "(0 device, 1 one-shot setter, other values kernel callers), the\n"
	 "process that made the claim, pin-mux mask and state (ended: cancelled\n"
	 "while an operation still holds it). --json prints a JSON array. It\n"
	 "reads /proc/driver/qk_gpio/claims, which anyone may read, and does\n"
	 "not open the device.\n",
	 jsonOption, list},
	{"info", "PIN [--json]", "who holds PIN, its direction and level",
	 "Shows the claim of PIN, if any, from the claims listing, and the\n"
	 "direction and level of its line read through the claim when the\n"
	 "device can be opened (without it they are left out, null in JSON).\n"
	 "--json prints a JSON object.\n",
	 jsonOption, info},
	{"set", "PIN LEVEL --owner NAME [--keep] [--mask MASK] [--bias BIAS]",
	 "claim PIN, drive LEVEL, cancel unless --keep",
	 "Claims PIN for NAME (at most 15 bytes) with pin-mux control MASK\n"
	 "(default 0), makes it an output driving LEVEL and cancels the\n"
	 "claim again, if this run made it. Claims are shared by pin and\n"
	 "owner: a claim of PIN by NAME that stood before (the claims listing\n"
	 "showed it just before the request) is joined, not made, and stays\n"
	 "for its other holders; so does a claim when the listing cannot be\n"
	 "read. With --keep the claim stands and its handle is printed.\n",
	 ownerOption | keepOption | maskOption | biasOption, set},
	{"request",
	 "PIN OWNER [MASK] | PIN --owner NAME [--mask MASK] [--bias BIAS]",
	 "claim PIN; print the handle",
	 "Claims PIN for OWNER (at most 15 bytes) with pin-mux control MASK\n"
	 "(default 0) and prints the handle. The claim stands until it is\n"
	 "cancelled by its handle, cleared or the module is unloaded. A\n"
	 "request of a claimed pin by the same owner (in any letter case)\n"
	 "shares the claim: it prints the same handle.\n",
	 ownerOption | maskOption | biasOption, request},
	{"cancel", "HANDLE", "end the claim, for every holder",
	 "Ends the claim for every holder: its line and its pin-mux claim are\n"
	 "given back, at once or, while an operation (a pulse train) still\n"
	 "holds the claim, when that operation ends.\n",
	 0, cancel},
	{"get-direction", "HANDLE", "print input or output",
	 "Prints the direction of the claimed line: input or output.\n", 0,
	 getDirection},
	{"set-direction", "HANDLE in | HANDLE out LEVEL",
	 "make the line an input, or an output driving LEVEL",
	 "Makes the claimed line an input, or an output that drives LEVEL.\n",
	 0, setDirection},
	{"read", "HANDLE", "print the level: low or high",
	 "Prints the raw level of the claimed line: low or high.\n", 0, read},
	{"write", "HANDLE LEVEL", "drive an output line",
	 "Drives the claimed line, which must be an output, to LEVEL.\n", 0,
	 write},
	{"amp", "HANDLE COUNT", "send the amplifier's mode pulses",
	 "Selects the audio amplifier's mode with a counted pulse train on the\n"
	 "claimed output line: COUNT 0 only drives the line low, 1 to 4 send\n"
	 "that many pulses, and any larger COUNT sends 4.\n",
	 0, amp},
	{"read-group", "HANDLE", "group read (refused in gpiolib mode)",
	 "The module's group read; this build refuses it.\n", 0, readGroup},
	{"write-group", "HANDLE VALUE", "group write (refused in gpiolib mode)",
	 "The module's group write; this build refuses it.\n", 0, writeGroup},
	{"monitor", "[PIN...] [--json] [--count N]",
	 "print each change of the claims as it happens",
	 "Prints one line per change of the claims, made by any process or\n"
	 "kernel caller, until Ctrl-C or N lines, as the module's events file\n"
	 "records them: every change, however short (a claim made and\n"
	 "cancelled at once gives both lines). Each line has the time of the\n"
	 "change (UTC), the event (claimed; cancelled, with held=1 when an\n"
	 "operation still held the claim; released: that claim given back when\n"
	 "the operation ended; cleared; forgotten: the module's init emptied\n"
	 "its registry), its seq number, the handle, the pin, the owner, the\n"
	 "caller kind and the process that made the claim. With PINs, only\n"
	 "their changes. The claims standing at the start are not shown (list\n"
	 "shows them). The module keeps the newest 512 changes: when this\n"
	 "monitor fell further behind, a lost line says which it read too late.\n"
	 "--json prints one JSON object per line.\n",
	 jsonOption | countOption, monitor},
	{"edges",
	 "PIN --owner NAME [-r|-f] [-p PERIOD] [-b BIAS] [-t PERIOD] [-n N] "
	 "[--json]",
	 "print each edge of an input PIN as it happens",
	 "Claims PIN for NAME (or joins the claim of PIN and NAME that\n"
	 "stands), watches its line, which must be an input, and prints one\n"
	 "line per edge as it comes: the time on the monotonic clock in\n"
	 "seconds, rising or falling, the pin, the watch's seqno and the\n"
	 "line's seqno, and lost=K when the watch lost K edges before this one\n"
	 "(it keeps 1024). Both edges unless --rising or --falling; --debounce\n"
	 "counts only a level that held for PERIOD (at most 1s). It ends after\n"
	 "N edges, after PERIOD without an edge (--timeout), at Ctrl-C, or\n"
	 "when the claim ends (a claim-ended line); then it cancels the claim\n"
	 "if this run made it. Output is line-buffered, also into a pipe.\n"
	 "--json prints one JSON object per line.\n",
	 jsonOption | ownerOption | maskOption | countOption | risingOption |
		 fallingOption | debounceOption | timeoutOption | biasOption,
	 edges},
	{"print", "", "list the registry to the kernel log",
	 "Has the module print its registry to the kernel log.\n", 0,
	 printRegistry},
	{"clear", "", "drop every claim made through the device",
	 "Drops every claim made through the device (kind 0) and gives back\n"
	 "their lines and pin-mux claims. Claims of kernel callers stay, and\n"
	 "so does a claim that an operation (a pulse train) holds meanwhile.\n",
	 0, clear},
};

std::string optionsText(unsigned options)
{
	std::string text;
	if (options & jsonOption)
		text += "  -j, --json          print JSON\n";
	if (options & ownerOption)
		text += "  -o, --owner=NAME    the owner name of the claim\n";
	if (options & keepOption)
		text += "  -k, --keep          leave the claim standing\n";
	if (options & maskOption)
		text += "  -m, --mask=MASK     the pin-mux control mask\n";
	if ((options & countOption) && (options & risingOption))
		text += "  -n, --num-events=N, --count=N  end after N edges\n";
	else if (options & countOption)
		text += "  -n, --count=N       end after N changes\n";
	if (options & risingOption)
		text += "  -r, --rising        rising edges (both by default)\n"
			"  -f, --falling       falling edges (both by default)\n";
	if (options & debounceOption)
		text += "  -p, --debounce=PERIOD  a level must hold this long\n";
	if (options & timeoutOption)
		text += "  -t, --timeout=PERIOD   end after PERIOD without an "
			"edge\n";
	if (options & biasOption)
		text += "  -b, --bias=BIAS     pull-up, pull-down, disabled or "
			"as-is\n";
	return text +
	       "  -d, --device=PATH   the control device (default "
	       "/dev/qk_gpio)\n"
	       "  -h, --help          show this text\n"
	       "  -v, --version       show the version\n";
}

} // namespace

std::string ownerName(std::string_view name)
{
	if (name.size() > Device::maxOwnerLength)
		throw UsageError("owner name longer than " +
				 std::to_string(Device::maxOwnerLength) +
				 " bytes: " + quoted(name));
	return std::string(name);
}

std::span<const Command> commands()
{
	return table;
}

const Command *findCommand(std::string_view name)
{
	for (const auto &command : table)
		if (command.name == name)
			return &command;
	return nullptr;
}

std::string overviewHelp()
{
	std::string text =
		"usage: qkgpio [--device=PATH] COMMAND [ARGS]\n"
		"       qkgpio COMMAND --help\n"
		"       qkgpio --version\n"
		"\n"
		"Claims and drives GPIO lines through the QkGpio control device.\n"
		"A claim outlives this program: it stands until it is cancelled\n"
		"by its handle, cleared or the module is unloaded.\n"
		"\n"
		"commands:\n";
	for (const auto &command : table) {
		std::string head = "  " + std::string(command.name) + " " +
				   std::string(command.synopsis);
		if (head.size() > 30)
			head += "\n" + std::string(32, ' ');
		else
			head += std::string(32 - head.size(), ' ');
		text += head + std::string(command.summary) + "\n";
	}
	return text + "\n" + std::string(pinText) + std::string(levelText) +
	       std::string(numberText) +
	       "COUNT of amp: 0 only drives the line low, 1 to 4 send that many\n"
	       "pulses, and any larger COUNT sends 4.\n" +
	       std::string(periodText) + std::string(biasText) +
	       "\n"
	       "options:\n" +
	       optionsText(0) +
	       "\n"
	       "exit status: 0 done (monitor, edges: also when ended by Ctrl-C), 1\n"
	       "refused (by the module, or no claim has the HANDLE), 2 bad usage\n"
	       "or invalid input (an owner over 15 bytes included), 3 the\n"
	       "device, its claims listing or its events file not available, or\n"
	       "a device that does not answer as QkGpio's (a file that is not\n"
	       "the device answers \"Inappropriate ioctl for device\")\n";
}

std::string commandHelp(const Command &command)
{
	// The notes of the words that the command's synopsis names.
	const auto names = [&](std::string_view word) {
		const std::string_view synopsis = command.synopsis;
		for (std::size_t at = synopsis.find(word);
		     at != std::string_view::npos;
		     at = synopsis.find(word, at + 1)) {
			const auto end = at + word.size();
			const auto isNameChar = [](char c) {
				return std::isupper(static_cast<unsigned char>(c)) ||
				       c == '_';
			};
			if ((at == 0 || !isNameChar(synopsis[at - 1])) &&
			    (end == synopsis.size() || !isNameChar(synopsis[end])))
				return true;
		}
		return false;
	};
	std::string notes;
	if (names("PIN"))
		notes += pinText;
	if (names("LEVEL"))
		notes += levelText;
	if (names("HANDLE") || names("MASK") || names("COUNT") ||
	    names("VALUE") || names("N"))
		notes += numberText;
	if (names("PERIOD"))
		notes += periodText;
	if (names("BIAS"))
		notes += biasText;
	// Appended piecewise: GCC 12 warns falsely on a chain of + here.
	std::string text = "usage: qkgpio ";
	text += command.name;
	if (!command.synopsis.empty()) {
		text += ' ';
		text += command.synopsis;
	}
	text += "\n\n";
	text += command.details;
	if (!notes.empty()) {
		text += '\n';
		text += notes;
	}
	text += "\noptions:\n";
	return text + optionsText(command.options);
}

} // namespace qkgpio::tool
