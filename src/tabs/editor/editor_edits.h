#pragma once
// The arithmetic of the editor's writes, apart from the page: which records an edit touches,
// what it would write, what it did change, and the editor's CSV file.

#include "core/epw_io.h"
#include "core/matrix_change.h"
#include "core/option_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tavoline::editor_edits {

using matrix_change::close;

// Flags of the records of `base` whose value of `field` is present.
BoolMask present(const EPWData& dataset, const QString& field, const BoolMask& base);

enum class Comparison { greater, greater_equal, less, less_equal, equal };
inline constexpr OptionTable<Comparison, 5> COMPARISONS{{
    {Comparison::greater, u">"},
    {Comparison::greater_equal, u">="},
    {Comparison::less, u"<"},
    {Comparison::less_equal, u"<="},
    {Comparison::equal, u"=="},
}};

// The records of `base` whose value satisfies `op` against `threshold`; equal means close to
// the threshold.
BoolMask compare(const Eigen::Ref<const Eigen::ArrayXd>& values, Comparison op, double threshold,
                 const BoolMask& base);

std::vector<std::int64_t> indices(const BoolMask& flags);
Eigen::ArrayXd values_at(const Eigen::Ref<const Eigen::ArrayXd>& column, const BoolMask& flags);

// The records of `flags` whose value in `candidate` is another than in `current`: only these
// are changed records, whose dependent values the consistency step recomputes. Two NaN are
// the same value.
BoolMask value_changes(const Eigen::Ref<const Eigen::ArrayXd>& current,
                       const Eigen::Ref<const Eigen::ArrayXd>& candidate, const BoolMask& flags);

// What the editor says of an edit that changes no value.
QString unchanged_hint();

// The records of `candidate` over `flags` that the editor refuses to write, each as
// "EPW记录%d：%s", at most `limit`.
QStringList candidate_failures(const QString& field, const Eigen::Ref<const Eigen::ArrayXd>& candidate,
                               const BoolMask& flags, int limit = 8);

using matrix_change::changed;
using matrix_change::changed_bits;
using matrix_change::differing;
using matrix_change::MatrixChange;

QStringList field_names(const std::vector<int>& fields);

// The flagged records as a user finds them: "EPW记录11（1月1日 10:00–11:00）", joined by "、",
// the first `limit` of them and then how many in all.
QString record_list(const EPWData& dataset, const BoolMask& flags, int limit = 10);
// The labels joined by "、".
QString joined_labels(const QStringList& fields);

// "editor_data.csv": month, day, EPW hour and one field over the flagged records.
QByteArray editor_csv(const EPWData& dataset, const QString& field, const BoolMask& flags);

// "<source base name>_edited.epw", or "edited.epw" without a source.
QString edited_epw_name(const EPWData& dataset);

// Why a freshly read source cannot replace the working data, or empty when it can: the same
// record count and the same month, day and hour on every record, so values stay with their hours.
QString source_mismatch(const EPWData& working, const EPWData& source);

// The question before a reset takes a source whose digest (`read`) is not the one the working
// data came from (`origin`, empty when not known): what differs between the file and the
// data, and that only the hourly values would be replaced.
QString foreign_source_question(const EPWData& working, const EPWData& source, const QString& origin,
                                const QString& read, const MatrixChange& change);

}  // namespace tavoline::editor_edits
