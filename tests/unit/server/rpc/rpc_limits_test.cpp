/*
 * Checks the request limiter's arithmetic and the reading of the limits from a configuration file.
 * The limiter is handed its time points by the test, so nothing here sleeps. The settings tests
 * write small files into a temporary folder, read them through ConfigStore into
 * AutomationSettings, and compare the limits and warnings with a default RpcLimits. A value out of
 * range has to leave the default in place and add one warning.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "automation_settings.h"
#include "config_store.h"
#include "request_bucket.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

using std::chrono::milliseconds;

// At 10 a second one request comes back every 100 ms. Three takes empty the bucket, at 99 ms it
// holds 0.99 of a request and refuses, and at 100 ms it holds one, which the next take uses up.
TEST(RequestBucketTest, ABurstThenTheSustainedRate) {
    const RequestBucket::TimePoint start{};
    RequestBucket bucket(10, 3, start);  // 10 a second, 3 at once
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bucket.Take(start)) << i;
    }
    EXPECT_FALSE(bucket.Take(start)) << "the burst is used up";
    EXPECT_FALSE(bucket.Take(start + milliseconds(99))) << "a tenth of a second makes one";
    EXPECT_TRUE(bucket.Take(start + milliseconds(100)));
    EXPECT_FALSE(bucket.Take(start + milliseconds(100)));

    // A long quiet spell refills only up to the burst.
    const RequestBucket::TimePoint later = start + std::chrono::hours(1);
    // An hour at 10 a second would be 36000 requests; the burst of 3 caps what is kept, so the
    // fourth take at the same instant fails.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bucket.Take(later)) << i;
    }
    EXPECT_FALSE(bucket.Take(later));
    EXPECT_FALSE(bucket.Take(later - milliseconds(500))) << "a clock stepping back adds nothing";
}

// The burst is 1 and the time stands still, so under any real rate the second take would fail;
// rate zero has to switch the limiter off altogether.
TEST(RequestBucketTest, RateZeroLetsEverythingThrough) {
    RequestBucket bucket(0, 1, {});
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(bucket.Take({}));
    }
}

TEST(AutomationSettingsTest, LimitsHaveTheirDefaults) {
    test::TempFolder folder;
    // No such file was written to the folder, so the values come from the defaults alone, and a
    // missing file must not count as a warning.
    const AutomationSettings s =
        AutomationSettings::Read(ConfigStore(QString::fromStdString(folder.PathOf("none.conf"))));
    const RpcLimits defaults;
    EXPECT_EQ(s.limits.requestRate, defaults.requestRate);
    EXPECT_EQ(s.limits.requestBurst, defaults.requestBurst);
    EXPECT_EQ(s.limits.maxQueuedRequests, defaults.maxQueuedRequests);
    EXPECT_EQ(s.limits.maxObjectsPerConnection, defaults.maxObjectsPerConnection);
    EXPECT_EQ(s.limits.maxConnectionsPerAddress, defaults.maxConnectionsPerAddress);
    EXPECT_EQ(s.limits.maxUnsentBytes, defaults.maxUnsentBytes);
    EXPECT_TRUE(s.warnings.isEmpty());
    // The settings' defaults and the code's are one and the same.
    EXPECT_EQ(ConfigStore::kRequestRate.def, defaults.requestRate);
    EXPECT_EQ(ConfigStore::kRequestBurst.def, defaults.requestBurst);
    EXPECT_EQ(ConfigStore::kMaxQueuedRequests.def, defaults.maxQueuedRequests);
    EXPECT_EQ(ConfigStore::kMaxObjectsPerConnection.def, defaults.maxObjectsPerConnection);
    EXPECT_EQ(ConfigStore::kMaxConnectionsPerAddress.def, defaults.maxConnectionsPerAddress);
    // The setting is in KiB and the limit in bytes. Widening to size_t before the multiplication
    // keeps a large setting from wrapping around in 32 bits.
    EXPECT_EQ(std::size_t{ConfigStore::kMaxUnsentKiB.def} * 1024, defaults.maxUnsentBytes);
}

TEST(AutomationSettingsTest, LimitsAreReadAndOutOfRangeValuesFallBackWithAWarning) {
    struct Case {
        const char* line;
        // A pointer to the member lets a single loop check a different limit in each row.
        std::uint32_t RpcLimits::*field;
        std::uint32_t expected;
        bool warned;
    };
    const RpcLimits d;
    // Several rows sit right at a bound: 4096 is taken and 4097 is not, and a burst of 0 is
    // refused although a rate of 0 is allowed. Negative numbers and words are treated like values
    // out of range.
    const Case cases[] = {
        {"RequestRate=50", &RpcLimits::requestRate, 50, false},
        {"RequestRate=0", &RpcLimits::requestRate, 0, false},  // no rate limit
        {"RequestRate=1000001", &RpcLimits::requestRate, d.requestRate, true},
        {"RequestRate=-1", &RpcLimits::requestRate, d.requestRate, true},
        {"RequestRate=fast", &RpcLimits::requestRate, d.requestRate, true},
        {"RequestBurst=1", &RpcLimits::requestBurst, 1, false},
        {"RequestBurst=0", &RpcLimits::requestBurst, d.requestBurst, true},
        {"MaxQueuedRequests=4096", &RpcLimits::maxQueuedRequests, 4096, false},
        {"MaxQueuedRequests=4097", &RpcLimits::maxQueuedRequests, d.maxQueuedRequests, true},
        {"MaxObjectsPerConnection=3", &RpcLimits::maxObjectsPerConnection, 3, false},
        {"MaxObjectsPerConnection=0", &RpcLimits::maxObjectsPerConnection,
         d.maxObjectsPerConnection, true},
        {"MaxConnectionsPerAddress=1", &RpcLimits::maxConnectionsPerAddress, 1, false},
        {"MaxConnectionsPerAddress=0", &RpcLimits::maxConnectionsPerAddress,
         d.maxConnectionsPerAddress, true},
    };
    test::TempFolder folder;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A file of its own each: Qt keeps what it read of a file and may not see a rewrite
        // of the same size within the same second.
        const std::string path = folder.Write("kv5-" + std::to_string(index++) + ".conf",
                                              std::string("[Automation]\n") + c.line);
        const AutomationSettings s =
            AutomationSettings::Read(ConfigStore(QString::fromStdString(path)));
        EXPECT_EQ(s.limits.*c.field, c.expected);
        // Stops the test on a wrong count, because the first warning is indexed just below.
        ASSERT_EQ(s.warnings.size(), c.warned ? 1 : 0);
        if (c.warned) {
            // The text before the equals sign: RequestBurst=0 gives RequestBurst, which the
            // warning has to mention so that the faulty setting can be found.
            const std::string name = std::string(c.line).substr(0, std::string(c.line).find('='));
            EXPECT_TRUE(s.warnings[0].contains(QString::fromStdString(name)))
                << s.warnings[0].toStdString();
        }
    }
}

TEST(AutomationSettingsTest, TheUnsentBoundIsGivenInKibibytes) {
    test::TempFolder folder;
    int index = 0;  // a file each, as above
    // Writes one setting to a new file and reads it back. The index is captured by reference, so
    // the next call gets another file name.
    const auto read = [&](const std::string& line) {
        const std::string name = "kv5-" + std::to_string(index++) + ".conf";
        return AutomationSettings::Read(ConfigStore(
            QString::fromStdString(folder.Write(name, "[Automation]\n" + line + "\n"))));
    };
    // 16 is the smallest value accepted and becomes 16384 bytes; 15 falls back to the default with
    // one warning.
    EXPECT_EQ(read("MaxUnsentKiB=16").limits.maxUnsentBytes, 16u * 1024);
    const AutomationSettings tooSmall = read("MaxUnsentKiB=15");
    EXPECT_EQ(tooSmall.limits.maxUnsentBytes, RpcLimits{}.maxUnsentBytes);
    EXPECT_EQ(tooSmall.warnings.size(), 1);
}

}  // namespace
}  // namespace kv5
