#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv5sim {

// The register's own clock: the simulator's clock moved by an offset the register keeps
// in its state, so that setting it, or moving simulated time on, survives a restart.
// Dates and times are local.
class DeviceClock {
public:
    using Source = std::function<std::time_t()>;

    // Keeps a reference to the offset.
    DeviceClock(Source source, std::int64_t& offset)
        : source_(std::move(source)), offset_(offset) {}

    std::time_t now() const { return source_() + offset_; }
    void set(std::time_t when) { offset_ = when - source_(); }
    void advance(std::int64_t seconds) { offset_ += seconds; }

    // "YYYY-MM-DD HH:MM:SS"; nothing for a text of another form or no such moment.
    static std::optional<std::time_t> parse(std::string_view text);
    // The same day as `day`, at the time of day given; nothing for no such time.
    static std::optional<std::time_t> atTimeOfDay(std::time_t day, int hours, int minutes,
                                                  int seconds);
    // strftime on the local time.
    static std::string format(std::time_t when, const char* pattern);

private:
    static std::optional<std::time_t> make(std::tm parts);

    Source source_;
    std::int64_t& offset_;
};

}  // namespace kv5sim
