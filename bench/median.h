#pragma once

#include <algorithm>
#include <iterator>

// The middle of the values (the mean of the two middle ones for an even count); 0 for none.
template<typename Values> double median(Values values)
{
    const auto count = std::size(values);
    if (count == 0)
        return 0;
    std::sort(std::begin(values), std::end(values));
    const auto middle = std::begin(values) + count / 2;
    return count % 2 ? *middle : (*(middle - 1) + *middle) / 2;
}
