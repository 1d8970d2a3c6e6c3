/*
 * Checks how a caught exception becomes text for the log and for the user, and how the guard
 * wrappers show it in a message box. The helper capture turns a throwing lambda into an
 * exception_ptr, which the first test hands to the message and detail functions. The second test
 * lets work fail inside guarded and guarded_slot and reads the boxes back from a
 * test::MessageBoxes created before the first failure.
 */
#include "ui/guard.h"

#include "core/errors.h"
#include "ui/message_boxes.h"

#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavoline {
namespace {

// The exception_ptr keeps the exception alive after the handler ends. A thrower that throws
// nothing gives a null pointer.
std::exception_ptr capture(auto thrower) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

TEST(Guard, MessageAndDetailOfOwnForeignAndNestedErrors) {
    const auto own = capture([] { throw ValueError(QStringLiteral("数值无效")); });
    EXPECT_EQ(guard::exception_message(own), QStringLiteral("数值无效"));
    EXPECT_EQ(guard::exception_detail(own), QStringLiteral("tavoline::ValueError: 数值无效"));

    // A library's English text reaches the log only; what the user reads says what to do.
    const auto foreign = capture([] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(guard::exception_message(foreign),
              QStringLiteral("程序内部错误，本次操作未完成：请保存工作后重试；若再次出现，请将日志中的详细信息告知开发者。"));
    EXPECT_EQ(guard::exception_detail(foreign), QStringLiteral("std::runtime_error: disk full"));
    const auto chinese = capture([] { throw StateError(QStringLiteral("上一项修改尚未完成")); });
    EXPECT_EQ(guard::exception_message(chinese), QStringLiteral("上一项修改尚未完成"));

    const auto nested = capture([] {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            // throw_with_nested attaches the exception being handled, so it has to be called
            // inside the catch block.
            std::throw_with_nested(FileError(QStringLiteral("无法写入")));
        }
    });
    EXPECT_EQ(guard::exception_message(nested), QStringLiteral("无法写入"));
    // The detail has one line for each level, the outermost first.
    const QStringList lines = guard::exception_detail(nested).split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    // Only the end is compared: throw_with_nested throws a type derived from FileError, so the
    // type name in front need not be FileError's.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": 无法写入")));
    EXPECT_EQ(lines[1], QStringLiteral("std::runtime_error: inner"));
    // What a user reads names no type.
    EXPECT_TRUE(guard::exception_messages(nested).startsWith(QStringLiteral("无法写入\n程序内部错误")));
    EXPECT_EQ(guard::exception_messages(own), QStringLiteral("数值无效"));

    // An int carries no message to show, so a fixed text stands in.
    EXPECT_EQ(guard::exception_message(capture([] { throw 42; })), QStringLiteral("未知错误"));
    EXPECT_EQ(guard::exception_message(capture([] { throw std::bad_alloc(); })),
              QStringLiteral("内存不足，无法完成操作（数据或文件可能过大）"));
}

TEST(Guard, GuardedShowsTheFailureAsPlainTextAndReturns) {
    test::MessageBoxes boxes;
    guard::guarded(nullptr, [] { throw ValueError(QStringLiteral("<b>文件</b> 不可读")); });
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last().icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.last().title, QStringLiteral("错误"));
    EXPECT_EQ(boxes.last().text, QStringLiteral("<b>文件</b> 不可读"));
    EXPECT_EQ(boxes.last().format, Qt::PlainText);
    EXPECT_TRUE(boxes.last().detail.isEmpty());

    // Work that succeeds adds no box, so the count stays at one.
    guard::guarded(nullptr, [] {});
    EXPECT_EQ(boxes.seen().size(), 1u);

    // A guarded slot's failure with a cause inside: the box and its detail hold messages only.
    guard::guarded_slot(nullptr, [] {
        try {
            throw FileError(QStringLiteral("磁盘已满"));
        } catch (...) {
            std::throw_with_nested(ValueError(QStringLiteral("项目未保存")));
        }
    })();
    // guarded_slot returns a callable and runs nothing by itself; the trailing parentheses invoke
    // it.
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("项目未保存"));
    // A cause fills the detail with both messages, outermost first; the first box, without a
    // cause, had none.
    EXPECT_EQ(boxes.last().detail, QStringLiteral("项目未保存\n磁盘已满"));
}

}  // namespace
}  // namespace tavoline
