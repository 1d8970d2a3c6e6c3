/*
 * Reads DDY design-day files and STAT climate reports into bundles, writes them as JSON, and sets
 * design days against the design values of a weather file. DDY text is cut into objects, and the
 * design days are built after the whole text is read, because a day without a usable pressure
 * takes one from the site's elevation. STAT text goes line by line into one bundle. A design day
 * that cannot be used stays in the bundle with a warning, whereas a file that cannot be read, or
 * exceeds a limit on size or design days, throws. The comparison turns a day's name into a design
 * level and looks its values up by key.
 */
#include "core/weather_aux.h"

#include "core/design_conditions.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/hvac_process.h"
#include "core/not_a_number.h"
#include "core/psychrometrics.h"
#include "core/real_text.h"
#include "core/sha256.h"
#include "core/text_encoding.h"
#include "core/text_format.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringTokenizer>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <variant>

namespace tavoline {

using namespace Qt::StringLiterals;

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// A missing value becomes JSON null, so its key stays in the object.
nlohmann::ordered_json optional_number(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// Starts from an explicit array, so an empty list is written as [] and not as null.
nlohmann::ordered_json text_list(const QStringList& texts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& t : texts) list.push_back(utf8(t));
    return list;
}

}  // namespace

nlohmann::ordered_json DdyLocation::to_json() const {
    if (!present) return nlohmann::ordered_json::object();
    return {{"name", utf8(name)},
            {"latitude", latitude},
            {"longitude", longitude},
            {"timezone", timezone},
            {"elevation", elevation}};
}

// Numbers the file lacked are NaN here, and the JSON library writes NaN as null when it dumps the
// object.
nlohmann::ordered_json DesignDayCondition::to_json() const {
    nlohmann::ordered_json j = {{"name", utf8(name)},
                                {"category", utf8(category)},
                                {"month", month},
                                {"day", day},
                                {"day_type", utf8(day_type)},
                                {"humidity_type", utf8(humidity_type)},
                                {"daily_range_c", daily_range_c},
                                {"pressure_kpa", pressure_kpa},
                                {"pressure_source", utf8(pressure_source)},
                                {"wind_speed_ms", wind_speed_ms},
                                {"wind_direction_deg", wind_direction_deg},
                                {"valid", valid()},
                                {"warning", utf8(warning)}};
    // A day without a state leaves these six keys out instead of writing them as null.
    if (state) {
        j["tdb_c"] = state->tdb_c;
        j["rh_pct"] = state->rh_pct;
        j["w_gkg"] = state->w_gkg;
        j["h_kjkg"] = state->h_kjkg;
        j["twb_c"] = state->twb_c;
        j["dpt_c"] = state->dpt_c;
    }
    return j;
}

nlohmann::ordered_json DdyBundle::to_json() const {
    nlohmann::ordered_json days = nlohmann::ordered_json::array();
    for (const DesignDayCondition& c : conditions) days.push_back(c.to_json());
    return {{"kind", "ddy"},
            {"path", utf8(path)},
            {"sha256", utf8(sha256)},
            {"location", location.to_json()},
            {"conditions", std::move(days)},
            {"warnings", text_list(warnings)},
            {"wmo", utf8(wmo)}};
}

StationIdentity DdyBundle::station() const {
    // The station number survives without a location, because it is read from a comment and not
    // from the location object.
    if (!location.present) return {.name = {}, .wmo = wmo, .latitude = {}, .longitude = {}, .elevation_m = {}};
    // Fields missing from the location object were stored as NaN; they leave here as empty
    // optionals, so no caller has to test for NaN.
    const auto finite = [](double v) { return std::isfinite(v) ? std::optional(v) : std::nullopt; };
    return {location.name, wmo, finite(location.latitude), finite(location.longitude), finite(location.elevation)};
}

StationIdentity StatBundle::station() const { return {location, wmo, latitude, longitude, elevation_m}; }

nlohmann::ordered_json StatBundle::to_json() const {
    return {{"kind", "stat"},
            {"path", utf8(path)},
            {"sha256", utf8(sha256)},
            {"location", utf8(location)},
            {"elevation_m", optional_number(elevation_m)},
            {"pressure_pa", optional_number(pressure_pa)},
            {"wmo", utf8(wmo)},
            {"latitude", optional_number(latitude)},
            {"longitude", optional_number(longitude)},
            {"design_source", utf8(design_source)},
            {"climate_lines", text_list(climate_lines)},
            {"design_lines", text_list(design_lines)},
            {"ashrae_climate_zone",
             ashrae_climate_zone ? nlohmann::ordered_json(utf8(*ashrae_climate_zone)) : nlohmann::ordered_json()},
            {"ashrae_climate_zone_line", utf8(ashrae_climate_zone_line)},
            {"weather_file_calculations_present", weather_file_calculations_present}};
}

// The omission is null for a row that was looked up; otherwise it says why the design values hold
// no counterpart.
nlohmann::ordered_json DdyComparisonRow::to_json() const {
    return {{"name", utf8(name)},
            {"category", utf8(category)},
            {"ddy_tdb_c", ddy_tdb_c},
            {"epw_tdb_c", optional_number(epw_tdb_c)},
            {"delta_tdb_c", optional_number(delta_tdb_c)},
            {"ddy_twb_c", ddy_twb_c},
            {"epw_twb_c", optional_number(epw_twb_c)},
            {"omission", omission == DdyOmission::Monthly            ? nlohmann::ordered_json("monthly")
                         : omission == DdyOmission::UnheldPercentage ? nlohmann::ordered_json("unheld_percentage")
                                                                     : nlohmann::ordered_json(nullptr)}};
}

namespace weather_aux {
namespace {

namespace ps = psychrometrics;

struct FileText {
    QString path;
    QString sha256;
    QString text;
};

QString digest_of(QByteArrayView bytes) {
    return QString::fromLatin1(Sha256::hash(bytes).toHex().toUpper());
}

// The digest is taken from the raw bytes, before decoding and removal of the byte order mark, so
// it identifies the file as stored.
FileText read_text(QByteArrayView bytes, const QString& path) {
    return {path, digest_of(bytes), text_encoding::decode(bytes, text_encoding::Bom::Strip).text};
}

QByteArray read_bytes(const QString& path, qint64 limit) {
    try {
        return file_io::read_file(path, limit);
    } catch (const file_io::ReadError& e) {
        // Exceeding the size limit is reported as a refused value; other read errors become a
        // FileError, so callers can tell the two apart.
        if (e.refusal() == file_io::ReadRefusal::TooLarge) throw ValueError(u"%1：%2"_s.arg(e.message(), path));
        throw FileError(u"无法读取文件：%1（%2）"_s.arg(path, e.message()));
    }
}

// Makes the path independent of how the caller spelled it relative to the working directory;
// parse_stat compares this form with its cached one.
QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

QRegularExpression pattern(const QString& source) {
    // Unicode-aware word boundaries: a zone code followed by a Chinese character is no code.
    return QRegularExpression(source, QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::UseUnicodePropertiesOption);
}

// ---- DDY -----------------------------------------------------------------------------------

struct IdfObject {
    QString class_name;  // lower case
    QStringList fields;  // after the class name, at most MAX_IDF_FIELDS
};

// The fields read of an object: the design day's last one read is the 17th. A real object has
// about 25; the rest of a longer one is passed over rather than split into texts.
constexpr qsizetype MAX_IDF_FIELDS = 32;

// Splits one object's text at the commas: "Site:Location, A, 1.5" gives the class name
// "site:location" and the fields "A" and "1.5". Empty fields keep their place, because the readers
// address fields by position.
IdfObject idf_object(QStringView chunk) {
    IdfObject object;
    // -1 means that the class name is still to come; from then on the index equals the number of
    // fields stored, so the loop stops after exactly MAX_IDF_FIELDS of them.
    qsizetype index = -1;
    for (QStringView field : QStringTokenizer(chunk, u',')) {
        if (index == MAX_IDF_FIELDS) break;
        if (index < 0) object.class_name = field.trimmed().toString().toLower();
        else object.fields.push_back(field.trimmed().toString());
        ++index;
    }
    return object;
}

// Hands each object with a class name to `visit` in file order: comments ("!" to the line's
// end) removed, objects ending at ";". One object is held at a time.
template <class Visit>
void for_each_idf_object(const QString& text, Visit&& visit) {
    QString current;
    const auto finish = [&] {
        // The object holds its own copies of the texts, so the buffer can be cleared before the
        // visitor runs.
        IdfObject object = idf_object(current);
        current.clear();
        if (!object.class_name.isEmpty()) visit(std::move(object));
    };
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        const qsizetype bang = line.indexOf(u'!');
        // The comment is cut off before the search for ";", so a semicolon inside a comment ends
        // no object.
        QStringView code = bang < 0 ? line : line.left(bang);
        // A line may close several objects: "a;b;c" finishes "a" and "b" and leaves "c" as the
        // start of the next.
        for (qsizetype end = code.indexOf(u';'); end >= 0; end = code.indexOf(u';')) {
            current += code.left(end);
            finish();
            code = code.mid(end + 1);
        }
        current += code;
        // The line break stays in as white space, so words on neighbouring lines do not run
        // together; trimming removes it at the edges of a field.
        current += u'\n';
    }
    // Hands over a last object that lacks its ";". If only blank text is left, the class name is
    // empty and nothing is visited.
    finish();
}

// Reads fields by their zero-based position after the class name, with a fallback for those an
// object lacks. It keeps a reference, so the list must outlive it.
class Fields {
public:
    explicit Fields(const QStringList& fields) : fields_(fields) {}

    QString text(qsizetype i, const QString& fallback = {}) const {
        return i < fields_.size() && !fields_[i].isEmpty() ? fields_[i] : fallback;
    }
    // Text that does not parse gives the fallback just as a missing field does. With the default
    // NaN, callers find both cases with one isfinite test.
    double number(qsizetype i, double fallback = NaN) const {
        if (i >= fields_.size()) return fallback;
        return real_text::parse(fields_[i]).value_or(fallback);
    }
    // Truncated like int(); a value an int cannot hold counts as absent.
    int whole(qsizetype i, int fallback) const {
        const double v = number(i);
        // The range is tested before the conversion, because converting a double that an int
        // cannot hold is undefined behaviour.
        if (!std::isfinite(v) || std::abs(v) >= 2147483647.0) return fallback;
        return int(text_format::truncate_to_int(v));
    }

private:
    const QStringList& fields_;
};

// The elevation falls back to 0 and not to NaN, since condition_of computes a standard pressure
// from it; the other numbers stay NaN when absent.
DdyLocation location_of(const IdfObject& object) {
    const Fields f(object.fields);
    return {.present = true,
            .name = f.text(0),
            .latitude = f.number(1),
            .longitude = f.number(2),
            .timezone = f.number(3),
            .elevation = f.number(4, 0.0)};
}

QString category_of(const QString& name, const QString& day_type) {
    const QString text = (name + u' ' + day_type).toLower();
    const auto has = [&](std::initializer_list<QStringView> words) {
        return std::any_of(words.begin(), words.end(), [&](QStringView w) { return text.contains(w); });
    };
    // Heating words are tested first, so a text with words of both kinds counts as heating. The
    // day type is searched along with the name: "WinterDesignDay" makes a day heating even if its
    // name says nothing of the season.
    if (has({u"winter", u"heating", u"冬"})) return u"heating"_s;
    if (has({u"summer", u"cooling", u"cool", u"夏"})) return u"cooling"_s;
    return u"other"_s;
}

// A humidity ratio field in kg/kg or g/kg, as g/kg.
double ratio_gkg(double value) { return std::abs(value) < 1.0 ? value * 1000.0 : value; }

// Holds one of three outcomes: a ratio alone, a ratio with a notice that another field was used in
// its place, or NaN with a refusal.
struct Humidity {
    double w_gkg = NaN;
    QString notice;  // the fallback notice of a usable day
    QString refusal;
};

Humidity humidity_of(const Fields& f, double tdb, double p) {
    // Lower case without spaces, so "Humidity Ratio" and "HumidityRatio" both match the words
    // below.
    const QString type = f.text(8).toLower().remove(u' ');
    // Field 9 holds a wet bulb or a dew point depending on the type, field 11 a humidity ratio and
    // field 12 an enthalpy.
    const double f9 = f.number(9), f11 = f.number(11), f12 = f.number(12);
    const auto ratio = [](double w_gkg, QString notice = {}) { return Humidity{w_gkg, std::move(notice), {}}; };
    if (type.contains(u"wetbulb") && std::isfinite(f9)) return ratio(1000.0 * ps::humidity_ratio(tdb, f9, p));
    // Air has the saturation vapour pressure of its dew point, so the dry bulb is not needed for
    // this conversion.
    if (type.contains(u"dewpoint") && std::isfinite(f9))
        return ratio(1000.0 * ps::humidity_ratio_from_vapour_pressure_kPa(ps::sat_pressure_kPa(f9), p));
    if (type.contains(u"humidityratio") && std::isfinite(f11)) return ratio(ratio_gkg(f11));
    if (type.contains(u"enthalpy") && std::isfinite(f12)) {
        // Enthalpy may come in J/kg or kJ/kg: 45000 is read as 45 kJ/kg, while 60 stays 60.
        const double h = std::abs(f12) > 500.0 ? f12 / 1000.0 : f12;
        return ratio(1000.0 * ps::humidity_ratio_from_enthalpy(tdb, h));
    }
    // Also reached by a known type whose own field is missing, such as a wet-bulb day without
    // field 9, as long as a humidity ratio is given.
    if (std::isfinite(f11)) return ratio(ratio_gkg(f11), u"湿度类型无法识别，采用DDY中的含湿量字段"_s);
    return {NaN, {}, u"不支持基于日程的湿度条件，且没有可用的湿球/露点/含湿量/焓值"_s};
}

// Fills in the descriptive fields first, so a day that is refused further down still carries its
// name, date, pressure and wind. Each early return sets a warning and leaves the state empty.
DesignDayCondition condition_of(const IdfObject& object, const DdyLocation& location) {
    const Fields f(object.fields);
    DesignDayCondition c;
    c.name = f.text(0, u"未命名设计日"_s);
    c.month = f.whole(1, 1);
    c.day = f.whole(2, 1);
    c.day_type = f.text(3);
    c.category = category_of(c.name, c.day_type);
    c.drybulb_basis = weather_aux::drybulb_basis_of(c.name);
    c.humidity_type = f.text(8);
    c.daily_range_c = f.number(5);
    const double pressure_pa = f.number(14);
    // The field is in Pa: 101325 becomes 101.325 kPa. A value of 1000 or less is not accepted as
    // pascals, so 101.3 leads to the estimate from elevation, and the source text records which
    // way was taken.
    if (std::isfinite(pressure_pa) && pressure_pa > 1000.0) {
        c.pressure_kpa = pressure_pa / 1000.0;
        c.pressure_source = u"DDY设计日大气压"_s;
    } else {
        c.pressure_kpa = ps::standard_pressure_from_elevation_kpa(location.elevation);
        c.pressure_source = u"按DDY海拔估算"_s;
    }
    c.wind_speed_ms = f.number(15);
    c.wind_direction_deg = f.number(16);

    const double tdb = f.number(4);
    if (!std::isfinite(tdb)) {
        c.warning = u"设计日缺少最高干球温度"_s;
        return c;
    }
    const Humidity humidity = humidity_of(f, tdb, c.pressure_kpa);
    if (!humidity.refusal.isEmpty()) {
        c.warning = humidity.refusal;
        return c;
    }
    // Catches a conversion that gave no finite number or a negative ratio, before the state is
    // computed from it.
    if (!std::isfinite(humidity.w_gkg) || humidity.w_gkg < 0.0) {
        c.warning = u"设计日湿度条件无法转换为有效含湿量"_s;
        return c;
    }
    const MoistAirState s = hvac_process::state_from_TW(tdb, humidity.w_gkg, c.pressure_kpa);
    if (!s.valid) {
        c.warning = u"设计日干球与湿度条件位于饱和线以上"_s;
        return c;
    }
    // A usable day can carry a warning too: the notice that its humidity came from a substitute
    // field.
    c.warning = humidity.notice;
    c.state = DesignDayState{s.Tdb, s.RH, s.W_gkg, s.H, s.Twb, s.DPT};
    return c;
}

// ---- STAT ----------------------------------------------------------------------------------

struct StatPatterns {
    // These patterns are matched against one trimmed line at a time, so ^ and $ stand for the ends
    // of that line.
    QRegularExpression location = pattern(uR"(^location\s*--(.*)$)"_s);
    // The second group keeps whatever follows the "m", where read_stat_line looks for "below".
    QRegularExpression elevation = pattern(uR"(^elevation\s*--\s*([+-]?\d+(?:\.\d+)?)\s*m(.*)$)"_s);
    // The number must be followed by "Pa", so an elevation such as 86m earlier in the line is
    // passed over.
    QRegularExpression pressure = pattern(uR"(standard pressure.*?(\d+(?:\.\d+)?)\s*pa)"_s);
    QRegularExpression wmo = pattern(uR"(^wmo\s+station\s+(\d+)\b)"_s);
    // {N 41° 58'} {W  87° 55'}: hemisphere, degrees, minutes.
    QRegularExpression coordinates = pattern(
        uR"(\{\s*([ns])\s*(\d+)\D+?(\d+(?:\.\d+)?)\s*'\s*\}\s*\{\s*([ew])\s*(\d+)\D+?(\d+(?:\.\d+)?)\s*'\s*\})"_s);
    // The closing word boundary keeps 15 from being read as zone 1 and 5AB from being read as 5A.
    QRegularExpression zone = pattern(uR"(ashrae\s+climate\s+zone\s*(?:--|:|=)?\s*["']?([0-8][abc]?)\b)"_s);
    QRegularExpression zone_words = pattern(uR"(climate\s+zone\s*(?:--|:|=)?\s*["']?([0-8][abc]?)\b)"_s);
    // Real reports name the zone before the phrase: Climate type "5A" (ASHRAE ... Climate Zone).
    QRegularExpression zone_before = pattern(uR"(climate\s+type\s+["']?([0-8][abc]?)\b)"_s);
};

// The patterns are compiled once, on first use, because read_stat_line asks for them on every
// line.
const StatPatterns& stat_patterns() {
    static const StatPatterns patterns;
    return patterns;
}

std::optional<QString> zone_of(const QString& line, const QString& lower) {
    const StatPatterns& p = stat_patterns();
    QRegularExpressionMatch m = p.zone.match(line);
    // The looser forms are tried only when the line also mentions ASHRAE, so that a zone of
    // another scheme on a line without that word is not taken.
    if (!m.hasMatch() && lower.contains(u"ashrae")) m = p.zone_words.match(line);
    if (!m.hasMatch() && lower.contains(u"ashrae") && lower.contains(u"climate zone")) m = p.zone_before.match(line);
    if (!m.hasMatch()) return std::nullopt;
    const QString code = m.captured(1).toUpper();
    // The patterns admit any digit from 0 to 8 with any of the three letters; the list of codes
    // has the last word.
    if (!is_valid_zone_code(code)) return std::nullopt;
    return code;
}

bool contains_any(const QString& lower, std::initializer_list<QStringView> words) {
    return std::any_of(words.begin(), words.end(), [&](QStringView w) { return lower.contains(w); });
}

// Each pattern runs only on the lines that hold its words, so that a report costs one pass of
// plain comparisons however many other lines it has.
void read_stat_line(const QString& line, StatBundle& b) {
    // For location, elevation, pressure, station number, coordinates and zone, a later matching
    // line replaces an earlier value. The design source is set only while it is still unknown.
    const StatPatterns& p = stat_patterns();
    const QString lower = line.toLower();
    if (lower.startsWith(u"location")) {
        if (const QRegularExpressionMatch m = p.location.match(line); m.hasMatch()) b.location = m.captured(1).trimmed();
    }
    if (lower.startsWith(u"elevation")) {
        if (const QRegularExpressionMatch m = p.elevation.match(line); m.hasMatch()) {
            const double value = real_text::parse(m.capturedView(1)).value_or(NaN);
            // "86m below sea level" is a height of -86 m.
            const bool below = m.capturedView(2).trimmed().startsWith(u"below", Qt::CaseInsensitive);
            // The absolute value keeps "-86m below sea level" at -86 instead of turning it
            // positive.
            b.elevation_m = below ? -std::abs(value) : value;
        }
    }
    if (lower.contains(u"standard pressure")) {
        if (const QRegularExpressionMatch m = p.pressure.match(line); m.hasMatch())
            b.pressure_pa = real_text::parse(m.capturedView(1));
    }
    if (lower.startsWith(u"wmo")) {
        if (const QRegularExpressionMatch m = p.wmo.match(line); m.hasMatch()) b.wmo = m.captured(1);
    }
    if (line.contains(u'{')) {
        if (const QRegularExpressionMatch m = p.coordinates.match(line); m.hasMatch()) {
            // The arguments are group numbers of the match: N 41 58 gives 41 + 58/60 = 41.967, and
            // W 87 55 gives -87.917.
            const auto angle = [&](int hemisphere, int degrees, int minutes, QStringView negative) {
                const double value = m.capturedView(degrees).toDouble() + m.capturedView(minutes).toDouble() / 60.0;
                return m.capturedView(hemisphere).compare(negative, Qt::CaseInsensitive) == 0 ? -value : value;
            };
            b.latitude = angle(1, 2, 3, u"S");
            b.longitude = angle(4, 5, 6, u"W");
        }
    }
    // Every form of the zone line names the climate.
    if (std::optional<QString> zone = lower.contains(u"climate") ? zone_of(line, lower) : std::nullopt) {
        b.ashrae_climate_zone = std::move(zone);
        b.ashrae_climate_zone_line = line;
    }
    // Taken before either branch runs, so the first line that names a source decides it; later
    // lines can still set the flag for calculations from the weather file.
    const bool unknown_source = b.design_source == QStringView(DESIGN_SOURCE_UNKNOWN);
    if (lower.contains(u"calculated from this weather file")) {
        b.weather_file_calculations_present = true;
        if (unknown_source) b.design_source = u"仅由当前天气文件计算"_s;
    } else if (unknown_source && lower.contains(u"ashrae") && lower.contains(u"design")) {
        b.design_source = u"ASHRAE长期设计条件/站点匹配"_s;
    }
    // Lines beyond the limit are dropped without a notice, which bounds the bundle's size for a
    // long report.
    if (contains_any(lower, {u"köppen", u"koppen", u"ashrae climate", u"climate type"}) &&
        b.climate_lines.size() < MAX_CLIMATE_LINES)
        b.climate_lines.push_back(line);
    // Real reports separate the cells of the design rows by tabs.
    if (contains_any(lower, {u"design stat", u"heating ", u"heating\t", u"cooling ", u"cooling\t", u"hdb 99", u"cdb ."}) &&
        b.design_lines.size() < MAX_DESIGN_LINES)
        b.design_lines.push_back(line);
}

// ---- comparison ----------------------------------------------------------------------------

// The first percentage a name states ("Clg .4%", "Htg 99.6%", "Jan 5%"), none without one.
std::optional<double> stated_percent(const QString& name) {
    // Accepts ".4%" as well as "99.6%". The lookbehind stops a match from starting inside a dotted
    // number, so "1.2.3%" states no percentage.
    static const QRegularExpression re(QStringLiteral(R"((?<![\d.])(\d+(?:\.\d+)?|\.\d+)\s*%)"));
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch()) return std::nullopt;
    return real_text::parse(m.capturedView(1));
}

// Compares with a small tolerance, so that a level does not depend on the last bit of a parsed
// number.
bool is_held(double percent, std::span<const double> levels) {
    return std::any_of(levels.begin(), levels.end(), [&](double level) { return std::abs(level - percent) < 1e-9; });
}

// The design level a heating or cooling day stands for, or why the design result holds none.
// A name without a percentage means the common level (1 % cooling, 99.6 % heating).
std::variant<double, DdyOmission> design_level(const DesignDayCondition& c) {
    // Monthly design days ("Cooling Design Day Jan 5% ...") stand for one month's values; an
    // annual day may still name its station's month-like words, but says "Ann".
    static const QRegularExpression month(
        QStringLiteral(R"(\b(jan(uary)?|feb(ruary)?|mar(ch)?|apr(il)?|may|june?|july?|aug(ust)?|sept?(ember)?|oct(ober)?|nov(ember)?|dec(ember)?)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression annual(QStringLiteral(R"(\bann(ual)?\b)"), QRegularExpression::CaseInsensitiveOption);
    // The word boundaries keep a station such as Augusta from being read as August.
    if (month.match(c.name).hasMatch() && !annual.match(c.name).hasMatch()) return DdyOmission::Monthly;
    if (c.category == u"heating") {
        // Finds the level even when the name has no percent sign after it, and takes it before any
        // other percentage in the name.
        if (c.name.contains(u"99.6")) return 99.6;
        const std::optional<double> stated = stated_percent(c.name);
        if (!stated) return 99.6;
        if (is_held(*stated, design_conditions::HEATING_PERCENTILES)) return *stated;
        // A heating level may be stated from below: 0.4 % of the coldest hours is the 99.6 % level.
        for (std::size_t k = 0; k < design_conditions::HEATING_LOWER_PCT.size(); ++k) {
            // Entry k of the lower percentages belongs to entry k of the percentiles, so both
            // tables must keep the same order and length.
            if (std::abs(design_conditions::HEATING_LOWER_PCT[k] - *stated) < 1e-9) return design_conditions::HEATING_PERCENTILES[k];
        }
        return DdyOmission::UnheldPercentage;
    }
    std::optional<double> stated = stated_percent(c.name);
    if (!stated) return 1.0;
    if (*stated == 4.0) stated = 0.4;  // "4%" is how some files write the 0.4 % level
    // Checked after the 4 % correction, so what remains is either a level with its own design
    // values or a reason for leaving the day out.
    if (!is_held(*stated, design_conditions::COOLING_EXCEEDANCE_PCT)) return DdyOmission::UnheldPercentage;
    return *stated;
}

}  // namespace

// The comparison is exact and case-sensitive, so a code must arrive in upper case, as zone_of
// passes it.
bool is_valid_zone_code(QStringView code) {
    return std::any_of(std::begin(ASHRAE_VALID_ZONE_CODES), std::end(ASHRAE_VALID_ZONE_CODES),
                       [&](std::string_view valid) { return code == QLatin1StringView(valid.data(), qsizetype(valid.size())); });
}

DdyBundle ddy_from_bytes(QByteArrayView bytes, const QString& path) {
    const FileText file = read_text(bytes, path);
    DdyBundle bundle{.path = file.path, .sha256 = file.sha256, .location = {}, .conditions = {}, .warnings = {}, .wmo = {}};
    // The days wait for the location, which may come after them.
    std::vector<IdfObject> days;
    for_each_idf_object(file.text, [&](IdfObject object) {
        if (object.class_name == u"site:location") {
            // The first location object counts; later ones are ignored.
            if (!bundle.location.present) bundle.location = location_of(object);
        } else if (object.class_name == u"sizingperiod:designday") {
            // Tested before the day is added, so exactly MAX_DESIGN_DAYS are accepted and one more
            // refuses the whole file.
            if (qsizetype(days.size()) == MAX_DESIGN_DAYS)
                throw ValueError(u"DDY 文件中的设计日超过 %1 个上限：%2"_s.arg(MAX_DESIGN_DAYS).arg(path));
            days.push_back(std::move(object));
        }
    });
    for (const IdfObject& o : days) {
        DesignDayCondition c = condition_of(o, bundle.location);
        // An invalid day is listed in the warnings and also kept among the conditions; the
        // comparison later skips it because it has no state.
        if (!c.valid()) bundle.warnings.push_back(u"%1：%2"_s.arg(c.name, c.warning));
        bundle.conditions.push_back(std::move(c));
    }
    if (bundle.conditions.empty()) bundle.warnings.push_back(u"文件中没有 SizingPeriod:DesignDay 对象"_s);
    // The station number stands only in a comment ("!  WMO=725300 Time Zone=...").
    static const QRegularExpression wmo(QStringLiteral(R"(!.*\bWMO\s*=\s*(\d+))"));
    // Searches the undivided text, since the object reader removes comments. The first match
    // counts, and the "!" must stand on the same line as the number.
    if (const QRegularExpressionMatch m = wmo.match(file.text); m.hasMatch()) bundle.wmo = m.captured(1);
    return bundle;
}

StatBundle stat_from_bytes(QByteArrayView bytes, const QString& path) {
    const FileText file = read_text(bytes, path);
    StatBundle bundle;
    bundle.path = file.path;
    bundle.sha256 = file.sha256;
    // Lines end in "\r\n", "\r" or "\n".
    const QStringView text(file.text);
    // Blank lines are skipped and the others trimmed, which the line reader relies on when it
    // tests how a line starts.
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        if (const QStringView line = text.sliced(start, end - start).trimmed(); !line.isEmpty())
            read_stat_line(line.toString(), bundle);
        // "\r\n" is stepped over as one break. At the end of the text the slice is empty, and the
        // extra step ends the loop.
        start = end + (text.sliced(end).startsWith(u"\r\n") ? 2 : 1);
    }
    return bundle;
}

// A read error names the path as the caller gave it, while the bundle stores the absolute one.
DdyBundle parse_ddy(const QString& path) { return ddy_from_bytes(read_bytes(path, MAX_FILE_BYTES), absolute(path)); }

StatBundle parse_stat(const QString& path) {
    // The file is read and hashed on every call, so a changed report is noticed; what the cache
    // saves is the parsing.
    const QByteArray bytes = read_bytes(path, MAX_STAT_BYTES);
    const QString file = absolute(path);
    const QString digest = digest_of(bytes);
    // The report beside a weather file is asked for at every classification of its data (the
    // load, each edit, each report): it is parsed once while its bytes stay the same.
    static std::mutex mutex;
    // Holds one report: parsing another path, or changed bytes under the same path, replaces it.
    static std::optional<StatBundle> last;
    {
        const std::lock_guard lock(mutex);
        // The copy to return is made while the lock is held, so another thread cannot replace the
        // bundle halfway through.
        if (last && last->path == file && last->sha256 == digest) return *last;
    }
    // Parses without the lock. Two threads may then parse the same report at once; each returns
    // its own result, and the later one stays in the cache.
    StatBundle bundle = stat_from_bytes(bytes, file);
    const std::lock_guard lock(mutex);
    last = bundle;
    return bundle;
}

// Decides whether the dry bulb is the quantity the day was designed on or merely accompanies
// another one. The comparison gives a temperature difference only in the first case.
DryBulbBasis drybulb_basis_of(const QString& name) {
    // "DB=>MWB": a design dry bulb with its mean coincident wet bulb; "WB=>MDB": the reverse.
    static const QRegularExpression pair(QStringLiteral(R"((\w+)\s*=>\s*(\w+))"));
    if (const QRegularExpressionMatch m = pair.match(name); m.hasMatch())
        return m.capturedView(2).endsWith(u"db", Qt::CaseInsensitive) ? DryBulbBasis::Coincident : DryBulbBasis::Design;
    // Reached by names without a "=>" pair: a mention of wind, humidity or enthalpy means that the
    // day was chosen by that quantity.
    static const QRegularExpression condition(QStringLiteral(R"(wind|hum|enth)"), QRegularExpression::CaseInsensitiveOption);
    return condition.match(name).hasMatch() ? DryBulbBasis::Coincident : DryBulbBasis::Design;
}

std::vector<DdyComparisonRow> compare_ddy_to_epw(const std::vector<DesignDayCondition>& conditions,
                                                 const DesignValue& design) {
    std::vector<DdyComparisonRow> rows;
    for (const DesignDayCondition& c : conditions) {
        // Passes over days without a state and days that are neither heating nor cooling; they get
        // no row at all.
        if (!c.state || (c.category != u"heating" && c.category != u"cooling")) continue;
        const bool heating = c.category == u"heating";
        const std::variant<double, DdyOmission> level = design_level(c);
        // A day without a matching level still gets a row with its own temperatures, so the reason
        // for the gap can be shown.
        if (const auto* omission = std::get_if<DdyOmission>(&level)) {
            rows.push_back({.name = c.name, .category = c.category, .ddy_tdb_c = c.state->tdb_c, .epw_tdb_c = std::nullopt,
                            .delta_tdb_c = std::nullopt, .ddy_twb_c = c.state->twb_c, .epw_twb_c = std::nullopt,
                            .omission = *omission});
            continue;
        }
        // Builds the start of the lookup key: a heating day at 99.6 asks for "heat_99.6_DB" and
        // "heat_99.6_MCWB". The lookup must spell its keys the same way, with one decimal.
        const QString prefix =
            u"%1_%2_"_s.arg(heating ? u"heat"_s : u"cool"_s, text_format::qfixed(std::get<double>(level), 1));
        DdyComparisonRow row{.name = c.name,
                             .category = c.category,
                             .ddy_tdb_c = c.state->tdb_c,
                             .epw_tdb_c = design(prefix + u"DB"_s),
                             .delta_tdb_c = std::nullopt,
                             .ddy_twb_c = c.state->twb_c,
                             .epw_twb_c = design(prefix + u"MCWB"_s),
                             .omission = DdyOmission::None};
        // A coincident dry bulb is no extreme, so its difference from a design dry bulb would mean
        // nothing. The difference is positive where the DDY is warmer: 35.0 against 33.5 gives
        // 1.5.
        if (c.drybulb_basis == DryBulbBasis::Design && row.epw_tdb_c && std::isfinite(*row.epw_tdb_c))
            row.delta_tdb_c = row.ddy_tdb_c - *row.epw_tdb_c;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Adapts a computed design result to the lookup form above. A key the result lacks becomes an
// empty optional, so its value and difference stay empty in the row.
std::vector<DdyComparisonRow> compare_ddy_to_epw(const std::vector<DesignDayCondition>& conditions,
                                                 const DesignResult& design) {
    return compare_ddy_to_epw(conditions, [&design](const QString& key) -> std::optional<double> {
        const std::string name = key.toStdString();
        if (!design.contains(name)) return std::nullopt;
        return design.value(name);
    });
}

}  // namespace weather_aux
}  // namespace tavoline
