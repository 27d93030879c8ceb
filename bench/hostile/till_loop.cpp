#include "till_loop.h"

#include <algorithm>

#include "kv5/client/connection.h"
#include "kv5/client/error.h"
#include "kv5/client/korvel5.h"

namespace kv5::bench {

namespace {

using Clock = std::chrono::steady_clock;

// A till that cannot get in gives up as a till program would; longer than the manager's
// deadline for strangers, so that a connection it cuts is seen as cut.
constexpr std::chrono::milliseconds kConnectTimeout{6000};
constexpr std::chrono::milliseconds kCallTimeout{5000};

double At(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

double TillLoop::Figures::Percentile(double p) const {
    return At(roundTripsUs, p);
}

double TillLoop::Figures::OpenPercentile(double p) const {
    return At(openMs, p);
}

TillLoop::TillLoop(std::string url, std::string token, int callsPerSession,
                   std::chrono::microseconds pause)
    : url_(std::move(url)),
      token_(std::move(token)),
      callsPerSession_(callsPerSession),
      pause_(pause) {
    thread_ = std::thread([this] { Loop(); });
}

TillLoop::~TillLoop() {
    Stop();
}

TillLoop::Figures TillLoop::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    Figures taken = std::move(figures_);
    figures_ = Figures{};
    return taken;
}

TillLoop::Figures TillLoop::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    return Take();
}

double TillLoop::Now() const {
    return std::chrono::duration<double>(Clock::now() - began_).count();
}

void TillLoop::Loop() {
    while (!stop_) {
        try {
            Session();
        } catch (const client::Error& e) {
            Failed(e.what());
        }
        std::this_thread::sleep_for(pause_);
    }
}

void TillLoop::Session() {
    client::ConnectOptions options;
    options.token = token_;
    options.startManager = false;
    options.connectTimeout = kConnectTimeout;
    options.callTimeout = kCallTimeout;
    const Clock::time_point opening = Clock::now();
    client::Connection connection(url_, options);
    client::Korvel5 till(connection);
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - opening).count();
    std::vector<double> trips;
    std::vector<double> starts;
    for (int i = 0; i < callsPerSession_ && !stop_; ++i) {
        std::this_thread::sleep_for(pause_);
        const Clock::time_point start = Clock::now();
        starts.push_back(std::chrono::duration<double>(start - began_).count());
        const client::Result<std::int32_t> answer = till.GetPortNumber();
        trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!answer.Ok() || answer.value != -1) {
            Failed("GetPortNumber answered something else than -1 before Init");
            return;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++figures_.sessionsServed;
    figures_.openMs.push_back(openMs);
    figures_.roundTripsUs.insert(figures_.roundTripsUs.end(), trips.begin(), trips.end());
    figures_.callsAtS.insert(figures_.callsAtS.end(), starts.begin(), starts.end());
}

void TillLoop::Failed(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++figures_.sessionsFailed;
    if (figures_.firstFailure.empty()) {
        figures_.firstFailure = why;
    }
}

}  // namespace kv5::bench
