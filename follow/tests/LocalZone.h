#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace follow::testing {

// Local time for one test: a POSIX TZ rule (no zone database needed), the old one put back after.
class LocalZone {
public:
    explicit LocalZone(const char* rule)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;
    ~LocalZone()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

// Central European time with its summer time, as the rule of that zone has it.
inline constexpr const char* kPrague = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace follow::testing
