// The scales of the report's chart: a top at least the largest value, and
// marks that each read a different whole number of reais.
#include <gtest/gtest.h>

#include <QStringList>

#include "tools/report/ReportPainter.h"

namespace hlv::report {
namespace {

QString Joined(const std::vector<QString>& labels) {
    QStringList list;
    for (const QString& l : labels) list << l;
    return list.join(" | ");
}

TEST(ChartScaleTest, TheTopCoversTheLargestAndEveryMarkReadsItsOwnValue) {
    struct Case {
        double largest;
        double top;
        const char* labels;
    };
    const Case cases[] = {
        // A year without revenue, and a few reais: whole reais, never "0 | 0 | 0".
        {0, 5, "0 | 1 | 2 | 3 | 4 | 5"},
        {0.4, 5, "0 | 1 | 2 | 3 | 4 | 5"},
        {1.5, 5, "0 | 1 | 2 | 3 | 4 | 5"},
        {5, 5, "0 | 1 | 2 | 3 | 4 | 5"},
        {6, 10, "0 | 2 | 4 | 6 | 8 | 10"},
        {24, 25, "0 | 5 | 10 | 15 | 20 | 25"},
        {38512.32, 50000, "0 | 10.000 | 20.000 | 30.000 | 40.000 | 50.000"},
        {100000, 100000, "0 | 20.000 | 40.000 | 60.000 | 80.000 | 100.000"},
        {462147.84, 500000, "0 | 100.000 | 200.000 | 300.000 | 400.000 | 500.000"},
        {4800000, 5000000, "0 | 1.000.000 | 2.000.000 | 3.000.000 | 4.000.000 | 5.000.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        const double top = ChartScaleTop(c.largest);
        EXPECT_DOUBLE_EQ(top, c.top);
        EXPECT_GE(top, c.largest);
        const std::vector<QString> labels = ChartScaleLabels(top);
        ASSERT_EQ(labels.size(), static_cast<std::size_t>(kChartScaleSteps + 1));
        EXPECT_EQ(Joined(labels).toStdString(), c.labels);
    }
}

}  // namespace
}  // namespace hlv::report
