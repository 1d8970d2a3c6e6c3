#pragma once
// A progress sink for core functions under test: it records the reports, and once
// `cancel_after` reports went through, cancellation counts as requested and the next
// cancellation point throws.

#include "core/errors.h"
#include "core/progress.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavoline::test {

class RecordingSink : public ProgressSink {
public:
    explicit RecordingSink(std::size_t cancel_after = SIZE_MAX) : cancel_after_(cancel_after) {}

    void report(int percent, const QString& text) override {
        check_cancelled();
        reports.emplace_back(percent, text.toStdString());
    }
    void check_cancelled() override {
        if (reports.size() >= cancel_after_) throw TaskCancelled();
    }

    std::vector<int> percents() const {
        std::vector<int> out;
        for (const auto& [percent, text] : reports) out.push_back(percent);
        return out;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& [percent, text] : reports) out << QString::fromStdString(text);
        return out;
    }

    std::vector<std::pair<int, std::string>> reports;

private:
    std::size_t cancel_after_;
};

}  // namespace tavoline::test
