#include "RsContainer.h"

#include <vector>

StringArray::StringArray(std::initializer_list<const char*> texts)
{
    // Each element receives its own copy of the text through copyElements.
    std::vector<RsString> temporaries(texts.begin(), texts.end());
    allocate(static_cast<uint32_t>(temporaries.size()), temporaries.data());
}
