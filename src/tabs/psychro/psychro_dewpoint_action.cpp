#include "tabs/psychro/psychro_dewpoint_action.h"

#include "core/text_format.h"
#include "core/transforms.h"
#include "tabs/page_links.h"
#include "tabs/tab_page.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <exception>
#include <numeric>
#include <optional>
#include <vector>

namespace tavoline::psychro_dewpoint_action {
namespace {

constexpr char DEW_POINT[] = "dewpoint";

// The dew points as they were before the edit, the one field it writes, put back unless the
// edit is kept: through the editor's undo stack, which then holds the undo step, or a copy of
// its own without an editor.
class PendingEdit {
public:
    explicit PendingEdit(PageHost& host) : host_(host), undo_(host.link<EditUndoStack>()) {
        if (undo_ != nullptr) {
            std::vector<Eigen::Index> records(std::size_t(host.epw->n_rows));
            std::iota(records.begin(), records.end(), Eigen::Index(0));
            undo_->_snapshot(std::move(records), {epw_io::require_field_index(DEW_POINT)});
        } else {
            backup_.emplace(host.epw->get(DEW_POINT));
        }
    }
    ~PendingEdit() {
        if (kept_) return;
        if (undo_ != nullptr) {
            undo_->_revert_snapshot();
        } else {
            host_.epw->get(DEW_POINT) = *backup_;
        }
    }
    PendingEdit(const PendingEdit&) = delete;
    PendingEdit& operator=(const PendingEdit&) = delete;

    void keep() { kept_ = true; }

private:
    PageHost& host_;
    EditUndoStack* undo_;
    std::optional<Eigen::ArrayXd> backup_;
    bool kept_ = false;
};

}  // namespace

std::int64_t constraint_record_count(const EPWData& dataset) { return transforms::rh_base_usable(dataset).count(); }

std::int64_t recompute_dew_points(EPWData& dataset) { return transforms::enforce_psychro(dataset, u"rh"); }

void apply_constraint(PageHost& host, Prompts& prompts, QWidget* parent, const Recompute& recompute) {
    if (!host.epw) return;
    const std::int64_t usable = constraint_record_count(*host.epw);
    if (usable == 0) {
        prompts.message(parent, QMessageBox::Warning, QStringLiteral("无法应用"),
                        QStringLiteral("文件中没有可用于重算露点的有效记录。"));
        return;
    }
    const QString question =
        QStringLiteral("将以干球温度、相对湿度和站压为基准，重算全文件 %1 条有效记录的露点温度。\n\n"
                       "缺失或无效记录保持原样；该操作会写入当前数据，可在“数据编辑”中撤销。是否继续？")
            .arg(text_format::qgrouped(usable));
    if (prompts.message(parent, QMessageBox::Question, QStringLiteral("确认应用焓湿约束"), question,
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }

    std::int64_t written = 0;
    std::exception_ptr failure;
    {
        PendingEdit edit(host);
        try {
            written = recompute(*host.epw);
            edit.keep();
        } catch (...) {
            failure = std::current_exception();
        }
    }  // a failed recomputation is undone here, before anyone hears of it
    if (failure) {
        prompts.message(parent, QMessageBox::Critical, QStringLiteral("应用失败"),
                        QStringLiteral("露点温度未重算，数据保持原样。\n\n%1").arg(guard::exception_message(failure)));
        return;
    }

    host.commit_logged_edit(QStringList{QStringLiteral("dewpoint")}, std::nullopt, QStringLiteral("焓湿约束重算露点温度"),
                            {{}, QStringLiteral("焓湿约束"), QStringLiteral("露点温度"), written, QStringLiteral("当前露点数据"),
                             QStringLiteral("按干球温度/相对湿度/站压重算"), QStringLiteral("保持相对湿度不变")});
    prompts.message(parent, QMessageBox::Information, QStringLiteral("完成"),
                    QStringLiteral("已重算 %1 条有效记录的露点温度；相对湿度保持不变。").arg(text_format::qgrouped(written)));
}

}  // namespace tavoline::psychro_dewpoint_action
