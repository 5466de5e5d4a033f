// SPDX-License-Identifier: MIT
#include "commands.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "claim_text.hpp"
#include "edges.hpp"
#include "monitor.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio::tool {
namespace {

using base::hex;
using base::quoted;

// Writes the text exactly as given, so callers bring their own line end. fputs takes it as plain
// data, which keeps a percent sign in an owner or process name from being read as a printf format.
void print(const std::string &text)
{
	std::fputs(text.c_str(), stdout);
}

// readGroup() prints its value through this as well, so a change of the format here changes the
// output of read-group along with that of set, get, amp and request.
void printHandle(std::uint32_t handle)
{
	print(hex(handle) + "\n");
}

// Direction and level of a standing claim, read through its handle;
// empty when the claim ended meanwhile, or when the device cannot be
// opened (info needs only the listing, which anyone may read).
struct LineState {
	// Both fields are filled together or stay empty together; info() relies on this and tests the
	// direction alone before it prints the two.
	std::string direction;
	std::string level;
};

LineState lineState(Session &session, const ClaimInfo &claim)
{
	// An ended claim is turned away before the session is asked for the device, so a listing of
	// nothing but ended claims does not open it here.
	if (claim.ended)
		return {};
	const Device *device = session.deviceIfAvailable();
	if (!device)
		return {};
	// The listing is a snapshot, so the claim may be gone by the time it is adopted or read. A
	// std::system_error from any of the three calls gives the empty state, and info() goes on with
	// its remaining claims; other exceptions pass through to the caller.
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
	// An empty text becomes null instead of a missing key, so each object has the same keys
	// whatever state its claim is in.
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

// list [PIN...] [--owner NAME]: the claims of those pins, of that owner.
void list(Session &session, const CommandLine &line, Operands &operands)
{
	// No PIN operand leaves this empty, which the test below takes as every pin, not as none.
	std::vector<Pin> pins;
	while (!operands.empty())
		pins.push_back(operands.pin());
	const ClaimFilter byOwner{line.owner, std::nullopt};
	std::vector<ClaimInfo> claims;
	// Each claim is tested once against the whole set of pins, so the listing's order is kept and
	// a PIN given twice does not show its claim twice.
	for (const auto &claim : session.claims())
		if (byOwner.matches(claim) &&
		    (pins.empty() || std::find(pins.begin(), pins.end(),
					       claim.pin) != pins.end()))
			claims.push_back(claim);
	print(line.json ? claimsJson(claims) : claimTable(claims));
}

void info(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	operands.finish();
	// More than one claim can be listed for a pin, for instance an ended one that an operation
	// still holds, so all matches are kept and not just the first.
	std::vector<ClaimInfo> held;
	for (const auto &claim : session.claims())
		if (claim.pin == pin)
			held.push_back(claim);

	const std::string where = pin.muxName() + " (" + pin.lineName() +
				  ", global line " +
				  std::to_string(pin.globalLine()) + ")";
	// The JSON form is finished before the test for an unclaimed pin: such a pin still gives the
	// full object, with no entries in its claims array, and never the "not claimed" text.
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
		// For an ended claim there is no line state to ask for, so the text tells what keeps it in
		// the listing instead.
		if (claim.ended) {
			text += "held by the cancelled claim " +
				hex(claim.handle) + " of " +
				quoted(claim.owner) +
				" until its operation ends\n";
		} else {
			const auto state = lineState(session, claim);
			text += "held by " + quoted(claim.owner) + " (handle " +
				hex(claim.handle) + ")\n";
			// Empty when the device could not be opened or the claim went away after the listing
			// was read; the two lines are then left out and the rest of the entry is still
			// printed.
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

// The claim of set, get and amp by PIN: made for --owner, or joined when
// that owner's claim of the pin stood before. The library's rule for the
// end of a scope: a claim that this run made is cancelled, one that it
// joined stays, as do the claims that --keep asks for. A failure before
// endOneShot() cancels a claim made here as the Claim goes.
Claim oneShotClaim(Session &session, const CommandLine &line, Pin pin)
{
	// The caller must have checked that --owner was given, since reading an empty optional is
	// undefined. The name is checked before session.device() is called, so a name that is too long
	// is refused without touching the device.
	const std::string owner = ownerName(*line.owner);
	return session.device().claim(
		pin, owner, line.mask.value_or(0),
		line.keep ? OnDestruction::keep : OnDestruction::cancel);
}

void endOneShot(Claim &claim, const CommandLine &line)
{
	// This test comes before the one for a joined claim, so --keep prints the handle whether the
	// claim was made or joined.
	if (line.keep) {
		printHandle(claim.handle());
	} else if (claim.joined()) {
		// The notice goes to stderr so that stdout holds only the command's result; a script that
		// captures the output of get still reads just the level.
		std::fprintf(stderr,
			     "qkgpio: %s stays claimed: this run joined the "
			     "claim %s that stood before\n",
			     claim.pin().muxName().c_str(),
			     hex(claim.handle()).c_str());
	} else {
		claim.cancel();
	}
}

void set(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	const Level level = operands.level();
	operands.finish();
	// Checked before oneShotClaim(), which reads the owner without a test. The operands are parsed
	// by now too, so a usage error found up to here leaves no claim behind.
	if (!line.owner)
		throw UsageError("set needs --owner NAME");
	Claim claim = oneShotClaim(session, line, pin);
	// The bias is set before the line becomes an output, so a bias that fails stops the command
	// before the line is driven.
	if (line.bias)
		claim.setBias(*line.bias);
	// The level goes along with the direction in one call. Splitting this into a change of
	// direction and a later write would need some other starting level for the output in between.
	claim.setDirection(Direction::output, level);
	endOneShot(claim, line);
}

void get(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	operands.finish();
	if (!line.owner)
		throw UsageError("get needs --owner NAME");
	Claim claim = oneShotClaim(session, line, pin);
	// Printed before endOneShot(), which gives the order that the help text promises under --keep:
	// first the level, then the handle on a line of its own.
	print(std::string(toString(claim.read())) + "\n");
	endOneShot(claim, line);
}

// request PIN OWNER [MASK], or with --owner and --mask as set takes them.
void request(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	// request PIN OWNER --owner NAME: a word that is no MASK is an owner.
	if (line.owner && !operands.empty() &&
	    !base::parseNumber<std::uint32_t>(operands.peek(),
					      base::NumberForm::either))
		throw UsageError("the owner is given twice, as " +
				 quoted(operands.peek()) + " and as --owner " +
				 quoted(*line.owner) + ": give one");
	// The OWNER word is taken from the operands only without --owner. This has to come before MASK
	// is read, as operands are consumed from the front.
	const std::string owner =
		ownerName(line.owner ? *line.owner : operands.word("OWNER"));
	// MASK as an operand belongs to the form without --owner. "request 3:13 codec 0x20" gives mask
	// 0x20, while in "request 3:13 --owner codec 0x20" the number passes the test for a second
	// owner, is not taken as a mask and is left for finish().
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
	// detach() hands out the handle and parts the Claim object from the claim. With --bias the
	// object was set to cancel on destruction, so printing handle() here instead would give the
	// user the handle of a claim that ends as this function returns.
	printHandle(claim.detach());
}

// A standing claim named on the command line: by HANDLE, or by PIN and
// --owner NAME, which the listing turns into its handle.
struct ClaimName {
	// Zero means that the claim is named by pin and owner; adopt() tests this to choose between
	// the two ways.
	std::uint32_t handle = 0;
	Pin pin;
	std::string owner;
};

ClaimName claimName(const CommandLine &line, Operands &operands)
{
	// The presence of --owner decides how the first operand is read: as a PIN with it, as a HANDLE
	// without it. Braced initializers run left to right, so the pin is parsed before the owner's
	// length is checked.
	if (line.owner)
		return {0, operands.pin(), ownerName(*line.owner)};
	return {operands.handle(), {}, {}};
}

// The commands on a standing claim: the operands are checked in full
// before the claim is looked up and adopted.
Claim adopt(Session &session, const ClaimName &name)
{
	// handleOf() runs only when no handle was given, so a claim named by HANDLE needs no lookup
	// here.
	return session.adopt(name.handle ? name.handle
					 : session.handleOf(name.pin, name.owner));
}

// cancel --owner NAME: every standing claim of the owner, each said.
void cancelOwner(Session &session, const std::string &owner)
{
	const ClaimFilter byOwner{owner, std::nullopt};
	bool any = false;
	for (const auto &claim : session.claims()) {
		// An ended claim is already cancelled and only waits for its operation, so it is neither
		// cancelled again nor counted: an owner with nothing but ended claims gets the "no claims"
		// line.
		if (!byOwner.matches(claim) || claim.ended)
			continue;
		// The line is printed after cancel() returned, so it stands for work done. If a call
		// throws, the loop stops there: the claims before it are cancelled and reported, the ones
		// after it are left untouched.
		session.adopt(claim.handle).cancel();
		print("cancelled " + hex(claim.handle) + ": " +
		      claim.pin.muxName() + " of " + quoted(claim.owner) + "\n");
		any = true;
	}
	// Finding nothing is not an error; the function returns normally after saying so.
	if (!any)
		print("no claims of " + quoted(owner) + "\n");
}

void cancel(Session &session, const CommandLine &line, Operands &operands)
{
	// This test must stay ahead of claimName(), which would ask for a PIN. "cancel --owner codec"
	// ends all of that owner's standing claims, and one more word, "cancel 3:13 --owner codec",
	// narrows it to a single claim.
	if (line.owner && operands.empty()) {
		cancelOwner(session, ownerName(*line.owner));
		return;
	}
	const auto name = claimName(line, operands);
	operands.finish();
	adopt(session, name).cancel();
}

void getDirection(Session &session, const CommandLine &line,
		  Operands &operands)
{
	const auto name = claimName(line, operands);
	operands.finish();
	print(std::string(toString(adopt(session, name).direction())) + "\n");
}

void setDirection(Session &session, const CommandLine &line,
		  Operands &operands)
{
	const auto name = claimName(line, operands);
	const auto direction = operands.direction();
	// LEVEL is read only after "out". For an input this value is merely passed along, and a word
	// after "in" stays among the operands for finish().
	auto level = Level::low;
	if (direction == Direction::output)
		level = operands.level();
	operands.finish();
	adopt(session, name).setDirection(direction, level);
}

void read(Session &session, const CommandLine &line, Operands &operands)
{
	const auto name = claimName(line, operands);
	operands.finish();
	print(std::string(toString(adopt(session, name).read())) + "\n");
}

void write(Session &session, const CommandLine &line, Operands &operands)
{
	// The calls must follow the order of the words on the command line, because each takes the
	// next operand; reading LEVEL first would consume the HANDLE or PIN.
	const auto name = claimName(line, operands);
	const auto level = operands.level();
	operands.finish();
	adopt(session, name).write(level);
}

// amp HANDLE COUNT, or amp PIN COUNT --owner NAME as set claims: an input
// line of a claim made here becomes an output driving low first.
void amp(Session &session, const CommandLine &line, Operands &operands)
{
	if (!line.owner) {
		// Both options shape a claim that this run requests, and by HANDLE none is requested. The
		// mask on line.given picks the bits to name in the message: with --keep alone,
		// optionName() gets keepOption alone.
		if (line.keep || line.mask)
			throw UsageError(optionName(line.given &
						    (keepOption | maskOption)) +
					 " goes with PIN --owner NAME");
		const auto handle = operands.handle();
		const auto count = operands.number("COUNT");
		operands.finish();
		// By HANDLE the line's direction is not changed first; the train is asked for on the line
		// as it stands.
		session.adopt(handle).sendAmplifierPulses(count);
		return;
	}
	const Pin pin = operands.pin();
	const auto count = operands.number("COUNT");
	operands.finish();
	Claim claim = oneShotClaim(session, line, pin);
	// Only an input is switched. A line that is already an output, perhaps through a joined claim,
	// is not driven low by an extra step before the train starts.
	if (claim.direction() == Direction::input)
		claim.setDirection(Direction::output, Level::low);
	claim.sendAmplifierPulses(count);
	endOneShot(claim, line);
}

void readGroup(Session &session, const CommandLine &line, Operands &operands)
{
	const auto name = claimName(line, operands);
	operands.finish();
	// The group's value is printed in the same hexadecimal form as a handle.
	printHandle(adopt(session, name).readGroup());
}

void writeGroup(Session &session, const CommandLine &line,
		Operands &operands)
{
	const auto name = claimName(line, operands);
	const auto value = operands.number("VALUE");
	operands.finish();
	adopt(session, name).writeGroup(value);
}

// wait-free PIN [--timeout S]: refused (status 1) when the time passed.
void waitFree(Session &session, const CommandLine &line, Operands &operands)
{
	const Pin pin = operands.pin();
	operands.finish();
	// Without --timeout, -1 ms stands for no limit. A false result means that the time passed with
	// the pin still held, which is turned into an Error so that the command ends as refused
	// instead of done.
	if (!session.waitUntilFree(pin, line.timeout.value_or(
						std::chrono::milliseconds(-1))))
		throw Error(Errc::pinHeld, 0,
			    pin.muxName() + " is still held");
}

// The unnamed CommandLine parameter is there to fit the function pointer type of Command::run. The
// result goes to the kernel log, and nothing is written to stdout here.
void printRegistry(Session &session, const CommandLine &, Operands &operands)
{
	operands.finish();
	session.device().print();
}

void clear(Session &session, const CommandLine &, Operands &operands)
{
	// Done before the registry is touched, so the operands are dealt with before any claim is
	// dropped.
	operands.finish();
	session.device().clear();
}

// The spellings agree because a group has 32 lines in four banks of eight: B5 is 8 + 5 = 13, and
// group 3 starts at 3 * 32 = 96, so the global number is 96 + 13 = 109. Five groups give the range
// 0-159. Like the other notes below, this text ends with a newline because the help functions join
// them without a separator.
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

// The order here is the order in the general help. The synopsis is more than text for the reader:
// commandHelp() looks for its capital words, such as PIN or MASK, to choose the notes, so a new
// entry should spell them the same way. The option bits choose the lines of optionsText(); list,
// wait-free and monitor leave out deviceOption because they do not open the device.
const Command table[] = {
	{"list", "[PIN...] [--owner NAME] [--json]",
	 "show the claims, newest first",
	 "Shows the module's claims listing: handle, pin, owner, caller kind\n"
	 "(0 device, 1 one-shot setter, other values kernel callers), the\n"
	 "process that made the claim, pin-mux mask and state (ended: cancelled\n"
	 "while an operation still holds it). With PINs, only their claims;\n"
	 "with --owner, only that owner's (in any letter case). --json prints a\n"
	 "JSON array. It reads /proc/driver/qk_gpio/claims, which anyone may\n"
	 "read, and does not open the device.\n",
	 jsonOption | ownerOption, list},
	{"info", "PIN [--json]", "who holds PIN, its direction and level",
	 "Shows the claim of PIN, if any, from the claims listing, and the\n"
	 "direction and level of its line read through the claim when the\n"
	 "device can be opened (without it they are left out, null in JSON).\n"
	 "--json prints a JSON object.\n",
	 jsonOption | deviceOption, info},
	{"set", "PIN LEVEL --owner NAME [--keep] [--mask MASK] [--bias BIAS]",
	 "claim PIN, drive LEVEL, cancel unless --keep",
	 "Claims PIN for NAME (at most 15 bytes) with pin-mux control MASK\n"
	 "(default 0), makes it an output driving LEVEL and cancels the\n"
	 "claim again, if this run made it. Claims are shared by pin and\n"
	 "owner: a claim of PIN by NAME that stood before (the claims listing\n"
	 "showed it just before the request) is joined, not made, and stays\n"
	 "for its other holders; so does a claim when the listing cannot be\n"
	 "read. With --keep the claim stands and its handle is printed.\n",
	 ownerOption | keepOption | maskOption | biasOption | deviceOption,
	 set},
	{"get", "PIN --owner NAME [--keep] [--mask MASK]",
	 "claim PIN, print its level, cancel unless --keep",
	 "Claims PIN for NAME as set does, prints the raw level of its line\n"
	 "(low or high) without changing its direction, and cancels the claim\n"
	 "again, if this run made it; a claim that stood before stays. With\n"
	 "--keep the claim stands and its handle is printed after the level.\n",
	 ownerOption | keepOption | maskOption | deviceOption, get},
	{"request",
	 "PIN OWNER [MASK] | PIN --owner NAME [--mask MASK] [--bias BIAS]",
	 "claim PIN; print the handle",
	 "Claims PIN for OWNER (at most 15 bytes) with pin-mux control MASK\n"
	 "(default 0) and prints the handle. The claim stands until it is\n"
	 "cancelled by its handle, cleared or the module is unloaded. A\n"
	 "request of a claimed pin by the same owner (in any letter case)\n"
	 "shares the claim: it prints the same handle.\n",
	 ownerOption | maskOption | biasOption | deviceOption, request},
	{"cancel", "HANDLE | PIN --owner NAME | --owner NAME",
	 "end the claim, for every holder",
	 "Ends the claim for every holder: its line and its pin-mux claim are\n"
	 "given back, at once or, while an operation (a pulse train) still\n"
	 "holds the claim, when that operation ends. With --owner alone, ends\n"
	 "every standing claim of that owner and prints a line for each.\n",
	 ownerOption | deviceOption, cancel},
	{"get-direction", "HANDLE | PIN --owner NAME", "print input or output",
	 "Prints the direction of the claimed line: input or output.\n",
	 ownerOption | deviceOption, getDirection},
	{"set-direction",
	 "HANDLE in | HANDLE out LEVEL (or PIN --owner NAME for HANDLE)",
	 "make the line an input, or an output driving LEVEL",
	 "Makes the claimed line an input, or an output that drives LEVEL.\n",
	 ownerOption | deviceOption, setDirection},
	{"read", "HANDLE | PIN --owner NAME", "print the level: low or high",
	 "Prints the raw level of the claimed line: low or high.\n",
	 ownerOption | deviceOption, read},
	{"write", "HANDLE LEVEL | PIN LEVEL --owner NAME",
	 "drive an output line",
	 "Drives the claimed line, which must be an output, to LEVEL.\n",
	 ownerOption | deviceOption, write},
	{"amp",
	 "HANDLE COUNT | PIN COUNT --owner NAME [--keep] [--mask MASK]",
	 "send the amplifier's mode pulses",
	 "Selects the audio amplifier's mode with a counted pulse train on the\n"
	 "claimed output line: COUNT 0 only drives the line low, 1 to 4 send\n"
	 "that many pulses, and any larger COUNT sends 4. By PIN and --owner it\n"
	 "claims PIN as set does (an input line becomes an output driving low\n"
	 "first), sends the train and cancels the claim again, if this run\n"
	 "made it; with --keep the claim stands and its handle is printed.\n",
	 ownerOption | keepOption | maskOption | deviceOption, amp},
	{"read-group", "HANDLE | PIN --owner NAME",
	 "group read (refused in gpiolib mode)",
	 "The module's group read; this build refuses it.\n",
	 ownerOption | deviceOption, readGroup},
	{"write-group", "HANDLE VALUE | PIN VALUE --owner NAME",
	 "group write (refused in gpiolib mode)",
	 "The module's group write; this build refuses it.\n",
	 ownerOption | deviceOption, writeGroup},
	{"wait-free", "PIN [--timeout S]", "wait until no claim holds PIN",
	 "Waits until no claim holds PIN: every claim of it cancelled (and\n"
	 "given back, when an operation held it), cleared or forgotten. Ends\n"
	 "at once when PIN is free; with --timeout, refused (status 1) when S\n"
	 "seconds passed first. It reads /proc/driver/qk_gpio/events, which\n"
	 "anyone may read, and does not open the device.\n",
	 timeoutOption, waitFree},
	{"monitor", "[PIN...] [--json] [--count N] [--timeout S]",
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
	 "--json prints one JSON object per line. --timeout ends it after S\n"
	 "seconds, with status 0.\n",
	 jsonOption | countOption | timeoutOption, monitor},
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
		 fallingOption | debounceOption | timeoutOption | biasOption |
		 deviceOption,
	 edges},
	{"print", "", "list the registry to the kernel log",
	 "Has the module print its registry to the kernel log.\n",
	 deviceOption, printRegistry},
	{"clear", "", "drop every claim made through the device",
	 "Drops every claim made through the device (kind 0) and gives back\n"
	 "their lines and pin-mux claims. Claims of kernel callers stay, and\n"
	 "so does a claim that an operation (a pulse train) holds meanwhile.\n",
	 deviceOption, clear},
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
	// risingOption serves as the mark of edges, the one command that has it. For edges the count
	// is of edges and has a second long name; for monitor it is of changes.
	if ((options & countOption) && (options & risingOption))
		text += "  -n, --num-events=N, --count=N  end after N edges\n";
	else if (options & countOption)
		text += "  -n, --count=N       end after N changes\n";
	// The same mark tells two meanings of the timeout apart: for edges it is a quiet time that
	// starts anew with events, elsewhere a limit on the whole wait.
	if ((options & timeoutOption) && (options & risingOption))
		text += "  -t, --timeout=PERIOD   end after PERIOD without an "
			"edge\n";
	else if (options & timeoutOption)
		text += "  -t, --timeout=S     wait at most S seconds\n";
	// One test prints both lines, so a command that took fallingOption without risingOption would
	// show neither.
	if (options & risingOption)
		text += "  -r, --rising        rising edges (both by default)\n"
			"  -f, --falling       falling edges (both by default)\n";
	if (options & debounceOption)
		text += "  -p, --debounce=PERIOD  a level must hold this long\n";
	if (options & biasOption)
		text += "  -b, --bias=BIAS     pull-up, pull-down, disabled or "
			"as-is\n";
	if (options & deviceOption)
		text += "  -d, --device=PATH   the control device (default "
			"/dev/qk_gpio)\n";
	// These two have no option bit to test, so they close the list for every command.
	return text + "  -h, --help          show this text\n"
	       "  -v, --version       show the version\n";
}

} // namespace

std::string ownerName(std::string_view name)
{
	// The length is counted in bytes, not characters, and a name of exactly the maximum passes:
	// with the 15 bytes that the help texts give, 15 are accepted and 16 throw. Nothing is cut
	// short, and an empty name is not refused here.
	if (name.size() > Device::maxOwnerLength)
		throw UsageError("owner name longer than " +
				 std::to_string(Device::maxOwnerLength) +
				 " bytes: " + quoted(name));
	return std::string(name);
}

std::span<const Command> commands()
{
	// The span views the static table, so it and the pointers from findCommand() stay valid for
	// the whole run.
	return table;
}

// The match is exact, letter case included, and abbreviations are not tried.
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
		// Summaries start in column 32. A head of up to 30 characters is padded, which leaves at
		// least two spaces: "  info PIN [--json]" has 19 and gets 13 more. A longer one, such as
		// that of read-group with 38, puts its summary on the next line behind 32 spaces.
		if (head.size() > 30)
			head += "\n" + std::string(32, ' ');
		else
			head += std::string(32 - head.size(), ' ');
		text += head + std::string(command.summary) + "\n";
	}
	// The notes are string_views, which operator+ does not join to a std::string here, hence the
	// conversions.
	return text + "\n" + std::string(pinText) + std::string(levelText) +
	       std::string(numberText) +
	       "COUNT of amp: 0 only drives the line low, 1 to 4 send that many\n"
	       "pulses, and any larger COUNT sends 4.\n" +
	       std::string(periodText) + std::string(biasText) +
	       "\n"
	       "options:\n" +
	       optionsText(deviceOption) +
	       "\n"
	       "exit status: 0 done (monitor, edges: also when ended by Ctrl-C or\n"
	       "their timeout), 1 refused (by the module, or no claim has the\n"
	       "HANDLE, or PIN by that owner; wait-free: the timeout passed), 2\n"
	       "bad usage or invalid input (an owner over 15 bytes included), 3 the\n"
	       "device, its claims listing or its events file not available, or\n"
	       "a device that does not answer as QkGpio's (a file that is not\n"
	       "the device answers \"Inappropriate ioctl for device\")\n";
}

std::string commandHelp(const Command &command)
{
	// The notes of the words that the command's synopsis names.
	const auto names = [&](std::string_view word) {
		const std::string_view synopsis = command.synopsis;
		// After a match inside a longer word the search goes on one character further, so a later
		// whole word is still found.
		for (std::size_t at = synopsis.find(word);
		     at != std::string_view::npos;
		     at = synopsis.find(word, at + 1)) {
			const auto end = at + word.size();
			const auto isNameChar = [](char c) {
				// The cast matters because std::isupper is undefined for negative values, which a
				// plain char can hold.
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
	// One test for all five words, so a synopsis that names several of them gets the note on
	// numbers once.
	if (names("HANDLE") || names("MASK") || names("COUNT") ||
	    names("VALUE") || names("N"))
		notes += numberText;
	// Only edges writes PERIOD in its synopsis; wait-free and monitor write S for plain seconds
	// and so do not get this note.
	if (names("PERIOD"))
		notes += periodText;
	if (names("BIAS"))
		notes += biasText;
	// Appended piecewise: GCC 12 warns falsely on a chain of + here.
	std::string text = "usage: qkgpio ";
	text += command.name;
	// print and clear have an empty synopsis; the test keeps a stray space off the end of their
	// usage line.
	if (!command.synopsis.empty()) {
		text += ' ';
		text += command.synopsis;
	}
	text += "\n\n";
	text += command.details;
	// The blank line belongs to the notes, so a command without any goes straight on to its
	// options.
	if (!notes.empty()) {
		text += '\n';
		text += notes;
	}
	text += "\noptions:\n";
	return text + optionsText(command.options);
}

} // namespace qkgpio::tool
