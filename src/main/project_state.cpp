/*
 * Turns input widgets and change-log entries into JSON records and back, compares a saved analysis
 * with a current one, and words the results for display. Capture and restore share one type tag:
 * the capture writes what tab_page::simple_control_type returns, and the restore applies an entry
 * only where the tag equals that of the live widget. Reading is tolerant: a value of the wrong
 * kind is skipped or replaced by a default instead of stopping the load. Integers from a file pass
 * through whole_number, which the spin boxes, dates, schema number and affected counts rely on for
 * range checks.
 */
#include "main/project_state.h"

#include "core/json_text.h"
#include "core/text_format.h"
#include "ui/keyed_combo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tavoline::project_state {
namespace {

using json = nlohmann::ordered_json;

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string utf8(const QString& text) { return text.toStdString(); }

// Null both for an absent key and for a value that is no record, so callers need no check of their
// own. A key that holds JSON null gives a pointer to that null instead. The pointer refers into
// `record` and is good only while that stays unchanged.
const json* member(const json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// A value as change-log text: texts as they are, numbers as Python prints them.
QString as_text(const json& value) {
    switch (value.type()) {
    case json::value_t::null: return {};
    case json::value_t::string: return qtext(value.get_ref<const std::string&>());
    case json::value_t::boolean: return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case json::value_t::number_integer: return QString::number(value.get<std::int64_t>());
    // Kept apart from the signed case because a value above the signed 64-bit maximum would come
    // out negative there.
    case json::value_t::number_unsigned: return QString::number(value.get<std::uint64_t>());
    case json::value_t::number_float: return text_format::q(text_format::py_repr(value.get<double>()));
    default: return qtext(json_text::dump(value, {.non_finite = json_text::NonFinite::Tokens}));
    }
}

// The text a line edit takes from a saved value; none for a value of another kind.
std::optional<QString> line_text(const json* value) {
    // An absent or null value empties the line edit, whereas a boolean, list or record gives none
    // and leaves its text alone.
    if (!value || value->is_null()) return QString();
    if (value->is_string() || value->is_number()) return as_text(*value);
    return std::nullopt;
}

// The static casts below rest on `type` being the widget's own kind; restore_simple_controls
// checks that before it calls.
void restore_control(QWidget& widget, const QString& type, const json& entry) {
    const json* value = member(entry, "value");
    if (type == u"combo") {
        // Projects of earlier versions name the item by its text.
        const json* id = member(entry, "id");
        // An "id" wins even when its value is of no usable kind: the text is then not tried and
        // the combo box stays as it is.
        const json* named = id ? id : member(entry, "text");
        if (!named) return;
        QVariant key;
        if (named->is_string()) key = qtext(named->get_ref<const std::string&>());
        else if (named->is_number_integer()) key = QVariant::fromValue(named->get<std::int64_t>());
        else if (named->is_number_float()) key = named->get<double>();
        else return;
        keyed_combo::restore(static_cast<QComboBox&>(widget), key);
    } else if (type == u"number") {
        if (!value) return;  // the widget keeps its value
        if (auto* spin = qobject_cast<QSpinBox*>(&widget)) {
            // Whole numbers only, written as integers or as integral reals.
            if (!value->is_number()) return;
            // whole_number would cut 12.5 to 12, so a real with a fraction is refused first, and
            // NaN with it, since it differs from itself. 12.0 passes; an infinity passes here too
            // but whole_number returns none for it.
            if (value->is_number_float() && std::trunc(value->get<double>()) != value->get<double>()) return;
            const auto whole = whole_number(*value);
            if (!whole) return;
            // Clamped in 64 bits before the cast to int, so 5000000000 in a box that ends at 100
            // becomes 100 rather than a wrapped number.
            spin->setValue(int(std::clamp<std::int64_t>(*whole, spin->minimum(), spin->maximum())));
        } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(&widget)) {
            if (!value->is_number() || !std::isfinite(value->get<double>())) return;
            dspin->setValue(value->get<double>());
        }
    } else if (type == u"date") {
        if (!value || !value->is_array() || value->size() != 3) return;
        std::optional<std::int64_t> parts[3];
        for (std::size_t i = 0; i < 3; ++i) {
            // Only numbers count here, although whole_number would also read a text such as "5".
            // The range check that follows keeps the casts to int exact.
            parts[i] = (*value)[i].is_number() ? whole_number((*value)[i]) : std::nullopt;
            if (!parts[i] || *parts[i] < std::numeric_limits<int>::min() || *parts[i] > std::numeric_limits<int>::max())
                return;
        }
        const QDate date{int(*parts[0]), int(*parts[1]), int(*parts[2])};
        // Three whole numbers need not be a date: [2023, 2, 30] is dropped and the widget keeps
        // its date.
        if (date.isValid()) static_cast<QDateEdit&>(widget).setDate(date);
    } else if (type == u"text") {
        if (const auto text = line_text(value)) static_cast<QLineEdit&>(widget).setText(*text);
    } else if (type == u"checked") {
        // Unlike the other kinds, a missing value is not skipped: it unchecks the button.
        static_cast<QAbstractButton&>(widget).setChecked(value && json_text::truthy(*value));
    }
}

bool both_nan(double a, double b) { return std::isnan(a) && std::isnan(b); }

}  // namespace

const std::vector<const char*> COMPARED_KEYS{"period",
                                             "source_indices",
                                             "strategies",
                                             "strategy_union_hours",
                                             "utci_sun_valid_hours",
                                             "indoor_comfortable_hours",
                                             "reference_pressure_kpa"};

std::optional<json> capture_control(const QWidget& widget) {
    const QString type = tab_page::simple_control_type(&widget);
    if (type == u"combo") {
        const auto& combo = static_cast<const QComboBox&>(widget);
        const QVariant key = combo.currentData();
        switch (key.typeId()) {
        case QMetaType::Int:
        // Both integer widths are saved as the same JSON number, so restore_control hands back a
        // std::int64_t key whichever the item held.
        case QMetaType::LongLong: return json{{"type", "combo"}, {"id", key.toLongLong()}};
        case QMetaType::Double: return json{{"type", "combo"}, {"id", key.toDouble()}};
        case QMetaType::QString: return json{{"type", "combo"}, {"id", utf8(key.toString())}};
        default: return json{{"type", "combo"}, {"text", utf8(combo.currentText())}};  // items named by their text
        }
    }
    if (type == u"number") {
        if (const auto* spin = qobject_cast<const QSpinBox*>(&widget)) {
            return json{{"type", "number"}, {"value", spin->value()}};
        }
        // Any number widget that is not a QSpinBox is taken to be a QDoubleSpinBox; a further
        // widget type of this kind would need its own branch before the cast.
        return json{{"type", "number"}, {"value", static_cast<const QDoubleSpinBox&>(widget).value()}};
    }
    if (type == u"date") {
        const QDate date = static_cast<const QDateEdit&>(widget).date();
        // The inner braces make a list of year, month and day, the shape restore_control expects;
        // nlohmann builds a record only from pairs that begin with a text.
        return json{{"type", "date"}, {"value", {date.year(), date.month(), date.day()}}};
    }
    if (type == u"text") return json{{"type", "text"}, {"value", utf8(static_cast<const QLineEdit&>(widget).text())}};
    if (type == u"checked") {
        return json{{"type", "checked"}, {"value", static_cast<const QAbstractButton&>(widget).isChecked()}};
    }
    return std::nullopt;
}

json capture_simple_controls(const SimpleControls& controls) {
    // Starts as an empty record rather than null, so a page without controls still saves as a
    // record. Of two controls with the same name, the later one's entry stays.
    json record = json::object();
    for (const SimpleControl& control : controls) {
        if (!control.widget) continue;
        if (auto entry = capture_control(*control.widget)) record[utf8(control.name)] = std::move(*entry);
    }
    return record;
}

void restore_simple_controls(const SimpleControls& controls, const json& record) {
    if (!record.is_object()) return;
    // In the page's order, whatever order the file keeps, each control after the one it follows:
    // its items or its value depend on that one's choice.
    std::vector<const SimpleControl*> order;
    std::vector<const SimpleControl*> placing;
    // Depth first: the control that is followed goes into `order` before its follower. For C
    // following B, B following A, and A listed last, place(C) calls place(B), which calls
    // place(A), giving A, B, C; the later calls for B and A return at once.
    const std::function<void(const SimpleControl&)> place = [&](const SimpleControl& control) {
        const auto seen = [&](const std::vector<const SimpleControl*>& list) {
            return std::find(list.begin(), list.end(), &control) != list.end();
        };
        // `placing` is never emptied, so it also ends a circle: if A follows B and B follows A,
        // starting at A gives B, A instead of endless recursion.
        if (seen(order) || seen(placing)) return;
        placing.push_back(&control);
        for (const SimpleControl& parent : controls) {
            if (!control.follows.isEmpty() && parent.name == control.follows) place(parent);
        }
        order.push_back(&control);
    };
    for (const SimpleControl& control : controls) place(control);
    for (const SimpleControl* control : order) {
        const auto it = record.find(utf8(control->name));
        if (it == record.end() || !control->widget || !it->is_object()) continue;
        const json* type = member(*it, "type");
        const QString kind = tab_page::simple_control_type(control->widget);
        if (!type || !type->is_string() || kind.isEmpty()) continue;
        if (qtext(type->get_ref<const std::string&>()) != kind) continue;
        restore_control(*control->widget, kind, *it);
    }
}

bool same_json(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) {
        // With a real on either side both are compared as doubles, which makes 12 equal 12.0 and
        // lets NaN match NaN. Integers beyond 2^53 are rounded by this: 9007199254740993 equals
        // 9007199254740992.0.
        if (a.is_number_float() || b.is_number_float()) {
            const double x = a.get<double>();
            const double y = b.get<double>();
            return x == y || both_nan(x, y);
        }
        return a == b;  // exact for integers of either sign
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        // Walked element by element because == on whole lists would miss the NaN rule for the
        // numbers inside them.
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_json(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Looked up by key, so {"a":1,"b":2} equals {"b":2,"a":1}, although ordered_json keeps the
        // order of its keys. The equal sizes checked above rule out extra keys in `b`.
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !same_json(*it, *other)) return false;
        }
        return true;
    }
    return a == b;
}

SnapshotComparison compare_analysis_snapshot(const json& saved, const json& current) {
    SnapshotComparison result;
    if (!saved.is_object() || saved.empty()) return result;
    const json* schema = member(saved, "analysis_schema");
    // A schema that is absent or holds no whole number counts as 1, hence as legacy.
    result.legacy = (schema ? whole_number(*schema).value_or(1) : 1) < 2;
    static const json none;
    for (const char* key : COMPARED_KEYS) {
        if (result.legacy && std::string_view(key) == "reference_pressure_kpa") continue;
        const json* was = member(saved, key);
        const json* now = member(current, key);
        // An absent key is compared as null: absent on both sides is equal, and so is absent
        // against a saved null.
        if (!same_json(was ? *was : none, now ? *now : none)) result.mismatches << QString::fromLatin1(key);
    }
    // A snapshot without a schema that differs only in "period" lists that key but leaves
    // `consistent` at none; with schema 2 the same difference gives false. Without differences
    // both give true.
    if (!(result.legacy && !result.mismatches.isEmpty())) result.consistent = result.mismatches.isEmpty();
    return result;
}

QString mismatch_label(const QString& key) {
    // A key added to COMPARED_KEYS needs a label here too, or the user sees the bare key.
    static const std::pair<const char*, const char16_t*> LABELS[] = {
        {"period", u"分析时段"},
        {"source_indices", u"逐时数据索引"},
        {"strategies", u"Givoni策略结果"},
        {"strategy_union_hours", u"策略并集小时数"},
        {"utci_sun_valid_hours", u"UTCI有效小时数"},
        {"indoor_comfortable_hours", u"室内工况舒适小时数"},
        {"reference_pressure_kpa", u"焓湿参考压力"},
    };
    for (const auto& [name, label] : LABELS) {
        if (key == QLatin1String(name)) return QString::fromUtf16(label);
    }
    return key;
}

json change_log_to_json(const std::vector<ChangeLogEntry>& log) {
    json records = json::array();
    for (const ChangeLogEntry& e : log) {
        records.push_back({{"time", utf8(e.time)},
                           {"action", utf8(e.action)},
                           {"field", utf8(e.field)},
                           {"affected", e.affected},
                           {"before", utf8(e.before)},
                           {"after", utf8(e.after)},
                           {"note", utf8(e.note)}});
    }
    return records;
}

std::vector<ChangeLogEntry> change_log_from_json(const json& records) {
    std::vector<ChangeLogEntry> log;
    if (!records.is_array()) return log;
    for (const json& record : records) {
        if (!record.is_object()) continue;
        const auto text = [&](const char* key) {
            const json* value = member(record, key);
            return value ? as_text(*value) : QString();
        };
        const json* affected = member(record, "affected");
        // The values follow the member order of ChangeLogEntry, so a reordered struct needs the
        // same change here. An "affected" of 12.7 becomes 12, while the text "12.7" holds no
        // integer and becomes 0.
        log.push_back({text("time"), text("action"), text("field"),
                       affected ? whole_number(*affected).value_or(0) : 0, text("before"), text("after"),
                       text("note")});
    }
    return log;
}

QString source_text(const SourceStatus& source) {
    // The state picks the phrase, and for Changed and Unreadable the verdict then singles out a
    // file that is too large or not a regular one.
    switch (source.state) {
    case SourceState::Match: return QStringLiteral("源 EPW 哈希一致");
    case SourceState::Missing: return QStringLiteral("源 EPW 不存在；已使用项目内嵌快照");
    case SourceState::Changed:
        if (source.verdict == SourceVerdict::TooLarge)
            return QStringLiteral("源 EPW 已改变（文件超过 EPW 上限 %1 MB）；已使用保存时的内嵌快照")
                .arg(epw_io::MAX_FILE_BYTES >> 20);
        return QStringLiteral("源 EPW 已改变；已使用保存时的内嵌快照");
    case SourceState::Unreadable:
        if (source.verdict == SourceVerdict::NotRegular) return QStringLiteral("源 EPW 不是普通文件；已使用项目内嵌快照");
        return QStringLiteral("源 EPW 无法读取（%1）；已使用项目内嵌快照").arg(source.reason);
    case SourceState::Untracked: break;
    }
    return QStringLiteral("项目按隐私设置未记录源EPW完整路径；已使用内嵌快照");
}

QString project_file_target(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the file name is searched, so a dot in a folder name does not count. A leading or a
    // final dot starts no suffix: ".tvl" becomes ".tvl.tvl" and "a." becomes "a..tvl". "A.TVL" is
    // kept as it is.
    const QString suffix = dot > 0 && dot < name.size() - 1 ? name.mid(dot) : QString();
    if (suffix.compare(u".tvl", Qt::CaseInsensitive) == 0) return path;
    return path.left(path.size() - suffix.size()) + QStringLiteral(".tvl");
}

// A relative path is taken from the current directory. The work is on the text alone: the file
// need not exist and symbolic links are not followed.
QString absolute_path(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

std::optional<std::int64_t> whole_number(const json& value) {
    // Tested first because is_number_integer is true for unsigned values as well, and reading one
    // above the signed maximum that way would wrap. 18446744073709551615 gives none.
    if (value.is_number_unsigned()) {
        const auto x = value.get<std::uint64_t>();
        if (x > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(x);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double x = value.get<double>();
        // The bound lies just under 2^63, about 9.22e18, since casting a double outside the 64-bit
        // range is undefined. Within it -2.7 becomes -2.
        if (!std::isfinite(x) || std::abs(x) >= 9.2e18) return std::nullopt;
        return std::int64_t(std::trunc(x));
    }
    if (value.is_string()) {
        const std::string text = QString::fromStdString(value.get_ref<const std::string&>()).trimmed().toStdString();
        std::int64_t result = 0;
        // std::from_chars accepts a minus but no plus, so a leading plus is stepped over: " +12 "
        // gives 12.
        const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(begin, end, result);
        // The whole text must be used up, which refuses "12.5" and "12 h"; an empty text and a
        // number too large for 64 bits give none as well.
        if (ec == std::errc() && ptr == end && begin != end) return result;
    }
    return std::nullopt;
}

}  // namespace tavoline::project_state
