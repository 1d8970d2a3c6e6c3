/*
 * Compares the lengths of named inputs and throws a ValueError that names the first pair that
 * disagrees, with both sizes.
 */
#include "core/outdoor_inputs.h"

#include "core/errors.h"

#include <QString>

namespace tavoline::outdoor_comfort::detail {

namespace {

[[noreturn]] void refuse(const InputLength& a, const InputLength& b) {
    throw ValueError(QStringLiteral("逐时输入数组长度不一致：%1 有 %2 个值，%3 有 %4 个值")
                         .arg(QLatin1StringView(a.name))
                         .arg(a.size)
                         .arg(QLatin1StringView(b.name))
                         .arg(b.size));
}

}  // namespace

Eigen::Index broadcast_length(std::initializer_list<InputLength> inputs) {
    const InputLength* shaping = nullptr;
    for (const InputLength& input : inputs) {
        // A length of 1 fits any other and sets nothing. Lengths 1, 8760, 1 give 8760; 8760 and 24
        // are refused, as are 0 and 24.
        if (input.size == 1) continue;
        if (!shaping)
            shaping = &input;
        else if (input.size != shaping->size)
            refuse(*shaping, input);
    }
    // Without a length other than 1, including an empty list, the result is 1.
    return shaping ? shaping->size : 1;
}

void require_equal_lengths(std::initializer_list<InputLength> inputs) {
    if (inputs.size() == 0) return;
    const InputLength& first = *inputs.begin();
    for (const InputLength& input : inputs)
        if (input.size != first.size) refuse(first, input);
}

}  // namespace tavoline::outdoor_comfort::detail
