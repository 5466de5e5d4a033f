// SPDX-License-Identifier: MIT
#include "edge_figures.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "claims.hpp"
#include "edge_stream.hpp"
#include "figures.hpp"
#include "gpio_chip.hpp"
#include "samples.hpp"
#include "support/board_gpio.hpp"

namespace bench {
namespace {

using namespace std::chrono_literals;
using board::BoardGpio;

constexpr std::uint32_t edgeBank = 3;
constexpr std::uint32_t watchOffset = 16; // QkGpio's claim, watched
constexpr std::uint32_t cdevOffset = 17;  // the character device's line
// The character device's default buffer for one line; the watch gets the
// same.
constexpr std::uint32_t queueSize = 16;
// Edges far enough apart that each finds its reader blocked in read(2).
constexpr auto latencyPeriod = 1ms;
// A round's latency edges come in trains this long, the readers taking
// turns (ABBA), so that a change of the host's load meets both alike.
constexpr int latencyTrain = 20;
constexpr unsigned int rateEdges = 1000;
// Down from what a controller that sleeps keeps up with.
const std::vector<std::chrono::microseconds> ratePeriods = {
	1000us, 700us, 500us, 400us, 300us, 200us, 150us, 120us, 100us,
	80us,   65us,  50us,  40us,  30us,  20us,  15us,  10us};

std::uint32_t globalLine(std::uint32_t offset)
{
	return edgeBank * QK_GPIO_LINES_PER_GROUP + offset;
}

// The reader of one line, opened anew for each train so that its seqno
// counts that train's edges from 1.
struct Reader {
	std::string name;
	std::uint32_t line;
	std::function<EdgeStream()> open;
};

// The latency figures of one reader: each edge to the reader's return
// from read(2), split at the time its hard interrupt handler put in the
// record.
struct LatencyFigures {
	Figure &edgeToRead;
	Figure &edgeToStamp;
	Figure &stampToRead;
};

// One train of latency samples, one per edge; adds the edge-to-read ones
// to `round` too.
void sampleLatency(const LatencyFigures &figures, Samples &round,
		   const Reader &reader, int edges)
{
	const EdgeStream stream = reader.open();
	std::vector<EdgeStream::Event> events;
	BoardGpio::clearEdges();
	BoardGpio::train(reader.line, static_cast<unsigned int>(edges),
			 latencyPeriod);
	// An edge lost on the way (a controller that sleeps joins edges that
	// come too close) would block the read for ever: an alarm ends it.
	for (int i = 0; i < edges; ++i) {
		::alarm(2);
		const auto event = stream.next();
		::alarm(0);
		if (!event)
			break;
		events.push_back(*event);
	}

	std::vector<std::chrono::nanoseconds> raised;
	for (const auto &edge : BoardGpio::edges())
		if (edge.line == reader.line)
			raised.push_back(edge.time);
	using Micros = std::chrono::duration<double, std::micro>;
	for (const auto &event : events) {
		if (event.seqno < 1 || event.seqno > raised.size())
			throw std::runtime_error(reader.name + ": event " +
						 std::to_string(event.seqno) +
						 " of no edge raised");
		const auto edge = raised[event.seqno - 1];
		const double latency = Micros(event.returned - edge).count();
		figures.edgeToRead.samples.add(latency);
		round.add(latency);
		figures.edgeToStamp.samples.add(
			Micros(event.stamped - edge).count());
		figures.stampToRead.samples.add(
			Micros(event.returned - event.stamped).count());
	}
}

// The edges of a train that the reader did not read: lost in its queue
// (a gap in its seqno) or before (never counted).
unsigned int edgesLost(const Reader &reader, std::chrono::microseconds period)
{
	const EdgeStream stream = reader.open();
	unsigned int received = 0;
	BoardGpio::train(reader.line, rateEdges, period);
	while (stream.next(200ms))
		++received;
	return rateEdges - std::min(received, rateEdges);
}

// The shortest period of the sweep down to which no round lost an edge.
std::string highestRate(const std::vector<unsigned int> &mostLost)
{
	std::string rate = "none of the sweep";
	for (std::size_t i = 0; i < ratePeriods.size() && mostLost[i] == 0;
	     ++i)
		rate = "one edge every " +
		       std::to_string(ratePeriods[i].count()) + " us (" +
		       std::to_string(1000000 / ratePeriods[i].count()) +
		       "/s)";
	return rate;
}

} // namespace

void runEdgeFigures(int rounds, int edges)
{
	// SIGALRM interrupts a read (no SA_RESTART) and does nothing else.
	struct sigaction alarmAction {};
	alarmAction.sa_handler = [](int) {};
	::sigaction(SIGALRM, &alarmAction, nullptr);

	const qkgpio::Device device;
	const GpioChip chip("GPIO" + std::to_string(edgeBank));
	Claims claims(device);
	const std::uint32_t handle = claims.add(globalLine(watchOffset));
	device.setDirection(handle, qkgpio::Direction::input);

	const std::vector<Reader> readers = {
		{"QkGpio watch", globalLine(watchOffset),
		 [&] { return EdgeStream::watch(device, handle, queueSize); }},
		{"cdev line request", globalLine(cdevOffset),
		 [&] { return EdgeStream::cdev(chip, cdevOffset, queueSize); }},
	};
	Figures latency;
	const auto figuresOf = [&](const std::string &name,
				   const std::string &reference) {
		const auto ref = [&](const char *what) {
			return reference.empty() ? std::string()
						 : reference + what;
		};
		return LatencyFigures{
			latency.add(name + ": edge to read", ref(": edge to read")),
			latency.add(name + ": edge to stamp",
				    ref(": edge to stamp")),
			latency.add(name + ": stamp to read",
				    ref(": stamp to read"))};
	};
	const std::vector<LatencyFigures> figures = {
		figuresOf("QkGpio watch", "cdev"), figuresOf("cdev", "")};
	// The watch's median to the character device's, round by round.
	std::vector<double> roundRatios;
	// Per reader and period: the rounds without a loss, the most lost.
	std::vector<std::vector<int>> keptUp(
		readers.size(), std::vector<int>(ratePeriods.size(), 0));
	std::vector<std::vector<unsigned int>> mostLost(
		readers.size(),
		std::vector<unsigned int>(ratePeriods.size(), 0));

	for (int round = 0; round < rounds; ++round) {
		std::vector<Samples> roundLatency(readers.size());
		int train = 0;
		for (int done = 0; done < edges; done += latencyTrain, ++train) {
			const int count = std::min(latencyTrain, edges - done);
			for (std::size_t n = 0; n < readers.size(); ++n) {
				const std::size_t r =
					(n + static_cast<std::size_t>(train)) %
					readers.size();
				sampleLatency(figures[r], roundLatency[r],
					      readers[r], count);
			}
		}
		if (roundLatency[1].quantile(0.5) > 0)
			roundRatios.push_back(roundLatency[0].quantile(0.5) /
					      roundLatency[1].quantile(0.5));
		// Each reader goes first in every other round.
		for (std::size_t p = 0; p < ratePeriods.size(); ++p)
			for (std::size_t n = 0; n < readers.size(); ++n) {
				const std::size_t r =
					(n + static_cast<std::size_t>(round)) %
					readers.size();
				const unsigned int lost =
					edgesLost(readers[r], ratePeriods[p]);
				keptUp[r][p] += lost == 0;
				mostLost[r][p] = std::max(mostLost[r][p], lost);
			}
	}

	std::printf("Edge to the reader's return from read(2), one record a "
		    "call (%d rounds of %d edges, %lld us apart, in trains "
		    "of %d), split at the time stamp of the record:\n",
		    rounds, edges,
		    static_cast<long long>(
			    std::chrono::microseconds(latencyPeriod).count()),
		    latencyTrain);
	latency.print("us");
	std::sort(roundRatios.begin(), roundRatios.end());
	if (!roundRatios.empty())
		std::printf("edge to read, the watch's median to the "
			    "character device's, round by round: median %.3f, "
			    "%.3f to %.3f\n",
			    roundRatios[roundRatios.size() / 2],
			    roundRatios.front(), roundRatios.back());
	std::printf("\nTrains of %u edges: the rounds of %d with nothing "
		    "lost, and the most edges lost in one (queues of %u "
		    "records):\n",
		    rateEdges, rounds, queueSize);
	std::printf("%-10s", "period us");
	for (const auto &reader : readers)
		std::printf(" %24s", reader.name.c_str());
	std::printf("\n");
	for (std::size_t p = 0; p < ratePeriods.size(); ++p) {
		std::printf("%-10lld",
			    static_cast<long long>(ratePeriods[p].count()));
		for (std::size_t r = 0; r < readers.size(); ++r)
			std::printf(" %8d/%-3d most lost %4u", keptUp[r][p],
				    rounds, mostLost[r][p]);
		std::printf("\n");
	}
	for (std::size_t r = 0; r < readers.size(); ++r)
		std::printf("highest rate, %s: %s\n", readers[r].name.c_str(),
			    highestRate(mostLost[r]).c_str());
}

} // namespace bench
