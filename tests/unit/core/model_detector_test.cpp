/*
 * Checks how a register's serial number, software code and software date are turned into a
 * protocol family and model class, and how these in turn set the highest article number. Each test
 * is a table: a row's device becomes a CPrinterInfo, goes through Detect, and the result is
 * compared with the row. The series in the serial gives a first answer, certain codes and dates
 * override it, and whatever matches nothing ends as family 1, class 4. MaxArticles is then tested
 * both on detected models and on numbers passed in directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "model_detector.h"

namespace kv5 {
namespace {

struct Device {
    std::string serial;
    std::string code;
    std::string date;  // MM/DD/YY
};

// Only the three fields that the rows vary are filled in; the rest keep what CPrinterInfo starts
// with.
CPrinterInfo InfoOf(const Device& device) {
    CPrinterInfo info;
    info.SerialNumber = device.serial;
    info.SoftwareVersion = device.code;
    info.SoftwareDate = device.date;
    return info;
}

struct DetectCase {
    Device device;
    int family;
    int modelClass;
};

// A failure is reported at these lines whichever row caused it, so the message carries the
// device's data to identify the row. EXPECT rather than ASSERT lets both values be checked and the
// remaining rows run.
void ExpectDetected(const DetectCase& c) {
    const ModelDetector::Model model = ModelDetector::Detect(InfoOf(c.device));
    EXPECT_EQ(model.ProtocolFamily, c.family)
        << c.device.serial << " " << c.device.code << " " << c.device.date;
    EXPECT_EQ(model.ModelClass, c.modelClass)
        << c.device.serial << " " << c.device.code << " " << c.device.date;
}

// One device per class a register can land on; simulator presets are built from these.
TEST(ModelDetectorTest, EveryClassIsReachable) {
    const DetectCase cases[] = {
        {{"0410000001", "ABCD", "06/01/03"}, 0, 0}, {{"4410000001", "ABCD", "06/01/03"}, 0, 1},
        {{"4500000001", "gXFd", "03/15/03"}, 1, 2}, {{"5000000001", "QRBX", "06/01/05"}, 1, 3},
        {{"5100000001", "QRBX", "06/01/05"}, 1, 4}, {{"5400000001", "QRBX", "06/01/05"}, 1, 6},
        {{"6000000001", "KSZW", "11/22/04"}, 1, 7}, {{"6100000001", "JOWT", "11/04/07"}, 1, 8},
        {{"6200000001", "DVHN", "05/20/09"}, 1, 9},
    };
    for (const DetectCase& c : cases) {
        ExpectDetected(c);
    }
}

// The series is three characters long. ZN5000012345 gives 500 from positions 2-4, hence class 3
// with QRBX, while Z0410000000 gives 410 instead of 041 and falls to the default. Serials too
// short to hold a series get the default as well.
TEST(ModelDetectorTest, SeriesIsReadWhereTheSerialCarriesIt) {
    const DetectCase cases[] = {
        {{"0410000000", "", ""}, 0, 0},
        {{"0420000000", "", ""}, 0, 0},
        {{"4400000000", "", ""}, 0, 1},
        {{"4410000000", "", ""}, 0, 1},
        // A letter prefix moves the series to positions 2-4.
        {{"ZN5000012345", "QRBX", ""}, 1, 3},
        {{"ZN44012345", "", ""}, 0, 1},
        {{"Z0410000000", "", ""}, 1, 4},
        // A digit first keeps it at 0-2, whatever follows.
        {{"0441000000", "", ""}, 1, 4},
        {{"", "", ""}, 1, 4},
        {{"Z", "", ""}, 1, 4},
        {{"ZN4", "", ""}, 1, 4},
    };
    for (const DetectCase& c : cases) {
        ExpectDetected(c);
    }
}

// Serial 0410000001 alone means family 0, class 0. With BEUL dated 09/27/06 the code's rule
// replaces that with family 1, class 6; dated one day later the rule no longer applies and the
// series' answer stands. GLEA gives class 8, yet with 05/20/09 a further rule turns it into 9.
TEST(ModelDetectorTest, LaterRulesOverrideEarlierOnes) {
    const DetectCase cases[] = {
        {{"4600000001", "gXFd", "01/01/05"}, 1, 2}, {{"4600000001", "JOWT", "01/01/05"}, 1, 3},
        {{"4600000001", "JOWT", "04/11/07"}, 1, 8}, {{"5000000001", "JOWT", "11/04/07"}, 1, 8},
        {{"5100000001", "QRBX", "01/31/05"}, 1, 6}, {{"5100000001", "QRBX", "02/08/05"}, 1, 6},
        {{"0410000001", "BEUL", "09/27/06"}, 1, 6}, {{"0410000001", "BEUL", "09/28/06"}, 0, 0},
        {{"4410000001", "PYCO", "01/01/01"}, 1, 6}, {{"4410000001", "KSZW", "11/23/04"}, 0, 1},
        {{"4410000001", "GLEA", "01/01/10"}, 1, 8}, {{"0410000001", "GLEA", "05/20/09"}, 1, 9},
        {{"5100000001", "DVHN", "05/20/09"}, 1, 9},
    };
    for (const DetectCase& c : cases) {
        ExpectDetected(c);
    }
}

// Codes are compared exactly: a change of case or one trailing space is enough to lose the match,
// even when series and date fit.
TEST(ModelDetectorTest, UnknownOrMiscasedDevicesAreClassFour) {
    const DetectCase cases[] = {
        {{"9990000001", "ABCD", "01/01/10"}, 1, 4},
        // Each code below counts only with the right series or date.
        {{"4500000001", "QRBX", "01/01/05"}, 1, 4},
        {{"5400000001", "JOWT", "01/01/05"}, 1, 4},
        {{"5100000001", "qrbx", "01/31/05"}, 1, 4},
        {{"4500000001", "gxfd", "01/01/05"}, 1, 4},
        {{"6200000001", "dvhn", "05/20/09"}, 1, 4},
        {{"6200000001", "DVHN ", "05/20/09"}, 1, 4},
    };
    for (const DetectCase& c : cases) {
        ExpectDetected(c);
    }
}

// The current limit passed in, 4242, is expected in no row: each of these models has a limit of
// its own. The last two rows are the same class 9 device, where mode 2 raises 15516 to 999999999.
TEST(ModelDetectorTest, DetectedModelsGetTheirArticleLimit) {
    struct Case {
        Device device;
        int articleMode;
        long expected;
    };
    const Case cases[] = {
        {{"4410000001", "", ""}, 0, 1999},
        {{"9990000001", "ABCD", "01/01/10"}, 0, 9999},
        {{"6200000001", "DVHN", "05/20/09"}, 1, 15516},
        {{"6200000001", "DVHN", "05/20/09"}, 2, 999999999},
    };
    for (const Case& c : cases) {
        const ModelDetector::Model model = ModelDetector::Detect(InfoOf(c.device));
        EXPECT_EQ(
            ModelDetector::MaxArticles(model.ProtocolFamily, model.ModelClass, c.articleMode, 4242),
            c.expected)
            << c.device.serial << " mode " << c.articleMode;
    }
}

// Family 0 has its own limit only for class 1; its other classes here, and family 2, hand back the
// current limit unchanged. In family 1, mode 2 lifts classes 5, 6, 8 and 9 to 999999999 but leaves
// 4 and 7 at 9999 and 4999. Class numbers outside the known range, such as 10 or -1, get 1999.
TEST(ModelDetectorTest, ArticleLimitsFollowFamilyClassAndMode) {
    struct Case {
        int family;
        int modelClass;
        int articleMode;
        long expected;  // with 4242 as the current limit
    };
    const Case cases[] = {
        {0, 1, 0, 1999},      {0, 1, 2, 1999},      {0, 0, 0, 4242},      {0, 0, 2, 4242},
        {0, 4, 2, 4242},      {1, 3, 0, 9999},      {1, 4, 2, 9999},      {1, 5, 0, 9999},
        {1, 5, 2, 999999999}, {1, 6, 1, 9999},      {1, 6, 2, 999999999}, {1, 7, 2, 4999},
        {1, 8, 1, 20688},     {1, 8, 2, 999999999}, {1, 9, 0, 15516},     {1, 9, 2, 999999999},
        {1, 2, 2, 1999},      {1, 0, 0, 1999},      {1, 10, 2, 1999},     {1, -1, 0, 1999},
        {2, 4, 0, 4242},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelDetector::MaxArticles(c.family, c.modelClass, c.articleMode, 4242),
                  c.expected)
            << "family " << c.family << " class " << c.modelClass << " mode " << c.articleMode;
    }
}

}  // namespace
}  // namespace kv5
