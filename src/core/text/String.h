// Fixed-capacity strings that carry short identifiers in memory and, byte for byte, inside the binary
// caches and the game pack; interned names; the pooled settings strings; text conversions.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace ko
{

namespace detail
{
// Logs an assignment that did not fit; the text is cut to the capacity.
void ReportStringOverflow(std::size_t requested, std::size_t capacity);
// The rotate-and-add hash over little-endian 16-bit words; never 0.
int16_t HashText(const void* text, std::size_t bytes);

template <typename T> std::size_t TextLength(const T* text)
{
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}
} // namespace detail

template <typename T, unsigned N> class String
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2, "narrow or UTF-16 characters");
    static_assert(N >= 2 && N < 32768, "capacity");

public:
    using value_type = T;
    static constexpr unsigned Capacity = N;

    String() { clear(); }
    String(const T* text) : String() { assign(text); }
    String(const T* text, std::size_t count) : String() { assign(text, count); }
    String(const std::basic_string<T>& text) : String() { assign(text.c_str(), text.size()); }
    String(const String& other) { std::memcpy(this, &other, sizeof(String)); }
    template <unsigned M> explicit String(const String<T, M>& other) : String()
    {
        assign(other.c_str(), other.length());
    }
    String& operator=(const String& other)
    {
        if (this != &other) std::memcpy(this, &other, sizeof(String));
        m_Capacity = N;
        return *this;
    }
    String& operator=(const T* text)
    {
        assign(text);
        return *this;
    }
    // The raw copy of a whole 96-byte String<char,88> image (as stored in the caches), its stored hash
    // kept as it stands.
    void CopyRaw88(const String<char, 88>& source)
    {
        static_assert(sizeof(T) == 1 && N == 88, "raw copies are between String<char,88> images");
        static_assert(sizeof(String<char, 88>) == 96, "the stored layout");
        std::memcpy(static_cast<void*>(this), &source, sizeof(String<char, 88>));
    }

    void clear()
    {
        m_Length = 0;
        m_Capacity = N;
        m_Hash = 0;
        m_Pad = 0;
        m_Text[0] = 0;
    }
    void assign(const T* text) { assign(text, text ? detail::TextLength(text) : 0); }
    void assign(const T* text, std::size_t start, std::size_t count) { assign(text + start, count); }
    void assign(const T* text, std::size_t count)
    {
        count = Fit(0, count);
        if (count) std::memmove(m_Text, text, count * sizeof(T));
        m_Length = static_cast<uint16_t>(count);
        m_Text[count] = 0;
        m_Hash = 0;
    }
    void append(const T* text) { AppendChars(text, text ? detail::TextLength(text) : 0); }
    template <unsigned M> void append(const String<T, M>& other)
    {
        AppendChars(other.c_str(), other.length());
    }

    void resize(std::size_t n, T fill = 0)
    {
        if (n == m_Length) return;
        n = Fit(0, n);
        for (std::size_t i = m_Length; i < n; ++i) m_Text[i] = fill;
        m_Length = static_cast<uint16_t>(n);
        m_Text[n] = 0;
        m_Hash = 0;
    }
    void erase(std::size_t from, std::size_t to)
    {
        if (to > m_Length) to = m_Length;
        if (from >= to) return;
        std::memmove(m_Text + from, m_Text + to, (m_Length - to + 1) * sizeof(T));
        m_Length = static_cast<uint16_t>(m_Length - (to - from));
        m_Hash = 0;
    }

    // -1, 0 or 1 from the first differing code unit, compared unsigned; the terminator is the smallest.
    int compare(const T* text) const
    {
        using U = std::make_unsigned_t<T>;
        static const T none[1] = {0};
        if (!text) text = none; // no text is the empty text
        for (std::size_t i = 0;; ++i)
        {
            const U a = static_cast<U>(m_Text[i]), b = static_cast<U>(text[i]);
            if (a != b) return a < b ? -1 : 1;
            if (a == 0) return 0;
        }
    }
    template <unsigned M> int compare(const String<T, M>& other) const { return compare(other.c_str()); }

    // Computes, stores and returns the hash.
    int16_t hash()
    {
        m_Hash = ComputeHash();
        return m_Hash;
    }
    // The hash without storing it: strings used in place in a read-only mapping are never written.
    int16_t ComputeHash() const { return m_Hash ? m_Hash : detail::HashText(m_Text, m_Length * sizeof(T)); }
    int16_t StoredHash() const { return m_Hash; }

    template <unsigned M> bool operator==(const String<T, M>& other) const
    {
        if (m_Length != other.length()) return false;
        if (ComputeHash() != other.ComputeHash()) return false;
        return compare(other.c_str()) == 0;
    }
    template <unsigned M> bool operator!=(const String<T, M>& other) const { return !(*this == other); }
    bool operator==(const T* text) const { return compare(text) == 0; }
    bool operator!=(const T* text) const { return compare(text) != 0; }
    template <unsigned M> bool operator<(const String<T, M>& other) const
    {
        return compare(other.c_str()) < 0;
    }

    // Position of the first occurrence of text at or after start; -1 when absent.
    int find(const T* text, std::size_t start = 0) const
    {
        const std::size_t n = text ? detail::TextLength(text) : 0; // no text is the empty text
        if (start > m_Length || n > m_Length) return -1;
        if (n == 0) return static_cast<int>(start); // and memcmp is never handed a null text
        for (std::size_t i = start; i + n <= m_Length; ++i)
            if (std::memcmp(m_Text + i, text, n * sizeof(T)) == 0) return static_cast<int>(i);
        return -1;
    }

    bool empty() const { return m_Length == 0; }
    const T* c_str() const { return m_Text; }
    std::size_t length() const { return m_Length; }
    std::size_t capacity() const { return m_Capacity; }
    std::basic_string<T> str() const { return std::basic_string<T>(m_Text, m_Length); }

private:
    // How many characters of a request fit after `at`, logging a cut.
    static std::size_t Fit(std::size_t at, std::size_t count)
    {
        if (at + count > N - 1)
        {
            detail::ReportStringOverflow(at + count, N);
            return at < N - 1 ? N - 1 - at : 0;
        }
        return count;
    }
    void AppendChars(const T* text, std::size_t count)
    {
        count = Fit(m_Length, count);
        if (count) std::memmove(m_Text + m_Length, text, count * sizeof(T));
        m_Length = static_cast<uint16_t>(m_Length + count);
        m_Text[m_Length] = 0;
        m_Hash = 0;
    }

    uint16_t m_Length;
    uint16_t m_Capacity;
    int16_t m_Hash;
    uint16_t m_Pad;
    T m_Text[N];
};

using StringA24 = String<char, 24>;
using StringA32 = String<char, 32>;
using StringA40 = String<char, 40>;
using StringA56 = String<char, 56>;
using StringA88 = String<char, 88>;
using StringA112 = String<char, 112>;
using StringA120 = String<char, 120>;
using StringW28 = String<char16_t, 28>;
using StringW60 = String<char16_t, 60>;
using StringW124 = String<char16_t, 124>;

// An interned, immutable narrow text with the String header; the block holds exactly 8 + capacity bytes.
struct InternedText
{
    uint16_t m_Length;
    uint16_t m_Capacity;
    int16_t m_Hash;
    uint16_t m_Pad;
    char m_Text[2];

    const char* c_str() const { return m_Text; }
    std::size_t length() const { return m_Length; }
};

// The interned copy of a text: the existing one when an equal text was interned before. A new copy
// takes the hash field given (a String's stored hash as it stands: 0 when it was never computed).
const InternedText* InternString(const char* text, std::size_t length, int16_t hash = 0);
template <unsigned N> const InternedText* InternString(const String<char, N>& s)
{
    return InternString(s.c_str(), s.length(), s.StoredHash());
}

// A handle to an interned name; handles compare by their texts.
class CInternedString
{
public:
    CInternedString();
    template <unsigned N> CInternedString(const String<char, N>& s) : m_Text(InternString(s)) {}
    explicit CInternedString(const char* text);
    explicit CInternedString(const std::string& text);
    // The handle of a text InternString returned.
    static CInternedString FromInterned(const InternedText* interned) { return CInternedString(interned); }

    const char* c_str() const { return m_Text->c_str(); }
    std::size_t length() const { return m_Text->length(); }
    bool empty() const { return m_Text->m_Length == 0; }
    const InternedText* get() const { return m_Text; }

    // Interned texts are unique, so equal texts share one pointer.
    bool operator==(const CInternedString& o) const { return m_Text == o.m_Text; }
    bool operator!=(const CInternedString& o) const { return m_Text != o.m_Text; }
    bool operator==(const char* text) const { return std::strcmp(c_str(), text) == 0; }
    bool operator<(const CInternedString& o) const;

private:
    // Takes the text as it is: the default constructor's look-up of the empty text is not needed here.
    explicit CInternedString(const InternedText* interned) : m_Text(interned) {}

    const InternedText* m_Text;
};

namespace detail
{
// One pooled settings text. Nodes come from the pool's arena; a short text lives inside the node.
struct SettingsPoolEntry
{
    std::string text;
    uint32_t count = 0;
    uint32_t hash = 0;
    uint32_t node = 0;   // the node's number in the pool
    bool listed = false; // on the pool's list of texts whose count reached 0 since the last collection
};
const std::string& EmptyStdString();
} // namespace detail

// A handle to one entry of the process-wide pool of settings value texts.
class CSettingsRefCountedConstString
{
public:
    CSettingsRefCountedConstString();
    CSettingsRefCountedConstString(const std::string& text);
    explicit CSettingsRefCountedConstString(std::string_view text);
    CSettingsRefCountedConstString(const char* text);
    CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other);
    // A text with its pool hash, taken while a loader reads ahead: computing it also starts fetching the
    // text's place in the pool, so handles made a little later find it in the cache.
    struct HashedText
    {
        std::string_view text;
        uint32_t hash;
    };
    static HashedText Prefetch(std::string_view text);
    // The second step, once the place has arrived: starts fetching the entry of an equal-looking text, so
    // a handle made a little later compares against it without waiting.
    static void PrefetchEntry(const HashedText& text);
    // Room for this many more texts, so a large load grows the pool's table once instead of step by step.
    static void Reserve(std::size_t more);
    explicit CSettingsRefCountedConstString(const HashedText& text);
    // Takes the source's reference without touching any count; the source then reads as the empty text
    // and holds no reference.
    CSettingsRefCountedConstString(CSettingsRefCountedConstString&& other) noexcept : m_Entry(other.m_Entry)
    {
        other.m_Entry = nullptr;
    }
    ~CSettingsRefCountedConstString();
    CSettingsRefCountedConstString& operator=(const CSettingsRefCountedConstString& other);
    // Exchanges the texts: the source releases the old one when it dies.
    CSettingsRefCountedConstString& operator=(CSettingsRefCountedConstString&& other) noexcept
    {
        std::swap(m_Entry, other.m_Entry);
        return *this;
    }
    CSettingsRefCountedConstString& operator=(const std::string& text);
    CSettingsRefCountedConstString& operator=(const char* text);

    const std::string& str() const { return m_Entry ? m_Entry->text : detail::EmptyStdString(); }
    const char* c_str() const { return str().c_str(); }

    // One entry per text, so equal texts share an entry; a moved-from handle reads as the empty text.
    bool operator==(const CSettingsRefCountedConstString& o) const
    {
        return m_Entry == o.m_Entry || (str().empty() && o.str().empty());
    }
    bool operator==(const std::string& s) const { return str() == s; }
    bool operator<(const CSettingsRefCountedConstString& o) const { return str() < o.str(); }
    bool operator<(const std::string& s) const { return str() < s; }

    // Releases made while a batch is open do not collect; when the outermost batch closes, the collection
    // rule is checked once. Releasing a whole tree so collects at most once instead of every time the
    // dead share passes the limit on the way.
    class ReleaseBatch
    {
    public:
        ReleaseBatch();
        ~ReleaseBatch();
        ReleaseBatch(const ReleaseBatch&) = delete;
        ReleaseBatch& operator=(const ReleaseBatch&) = delete;
    };

    // Pool counters: bytes of every entry and of the referenced ones (length + 1 each).
    static std::size_t TotalBytes();
    static std::size_t LiveBytes();
    static std::size_t EntryCount();
    // Tests only: collects every unreferenced entry now, so a test starts from a pool without dead texts.
    static void CollectForTests();
    // Tests only: entries and table slots visited by all collections so far.
    static std::size_t CollectionWork();

    using Entry = detail::SettingsPoolEntry;

private:
    Entry* m_Entry; // null after a move
};

// Text conversions. The "ANSI" code page is UTF-8; wide text is UTF-16. Invalid input becomes U+FFFD.
// Each converts up to the first NUL, as the zero-terminated system calls they replace did.
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);
inline std::string ToAnsi(const std::u16string& text)
{
    return WideToAnsi(text);
}
std::string Utf8ToAnsi(const std::string& text);
std::u16string Utf8ToWide(const char* text);

std::string EscapeXmlText(const std::string& text);
// A text as a log line quotes it: a damaged file's text may be huge, so its first limit bytes and "...".
std::string ShortForLog(const std::string& text, std::size_t limit = 40);
std::string WideToXmlText(const std::u16string& text);
std::string AnsiToXmlText(const std::string& text);

// The text of a new random GUID: its parts (32-bit, 16-bit, 16-bit, then eight bytes) one after another in
// lower-case hexadecimal without leading zeros, 11 to 32 characters. Points to a shared buffer that the
// next call overwrites.
const char* CreateUniqueId();

// Bounded wide formatting (%s takes UTF-16 text, %d/%i int, %f double); writes at most size - 1
// characters and a terminator, returns the number written.
std::size_t FormatW(char16_t* out, std::size_t size, const char16_t* format, ...);

// printf-style formatting of a UTF-16 format: %s/%ls take UTF-16 text, %hs narrow text, %c a UTF-16
// unit; everything else as printf. Shared by the log and the scripts' string formatting.
std::u16string VFormatWide(const char16_t* format, va_list args);
std::string VFormatNarrow(const char* format, va_list args);
std::string FormatA(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ko
