// Collects the log's lines for the lifetime of a test scope.
#pragma once

#include "core/log/Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ko::test
{

class LogCapture
{
public:
    LogCapture()
    {
        CLog::Instance().SetCaptureForTests([this](const std::string& line) { m_Lines.push_back(line); });
    }
    ~LogCapture() { CLog::Instance().SetCaptureForTests(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return m_Lines; }
    // How many captured lines contain the text.
    std::size_t Count(const std::string& text) const
    {
        return std::count_if(m_Lines.begin(), m_Lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    void Clear() { m_Lines.clear(); }

private:
    std::vector<std::string> m_Lines;
};

} // namespace ko::test
