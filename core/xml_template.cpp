#include "xml_template.h"

namespace kv5 {

namespace {

constexpr std::string_view kPlaceholders[] = {"%ld", "%s", "%d", "%c"};

// The length of the placeholder at `at`, or 0 when there is none.
std::size_t PlaceholderAt(std::string_view form, std::size_t at) {
    for (std::string_view p : kPlaceholders) {
        if (form.substr(at, p.size()) == p) {
            return p.size();
        }
    }
    return 0;
}

struct Reference {
    char c;
    std::string_view text;
};

// Markup characters, and the three control characters XML allows: a parser would turn
// a tab, line feed or carriage return written as it is into a blank (attribute-value
// normalisation), so they go in as character references and come out as themselves.
constexpr Reference kReferences[] = {
    {'&', "&amp;"}, {'<', "&lt;"},   {'>', "&gt;"},   {'"', "&quot;"},
    {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"},
};

const std::string_view* ReferenceFor(char c) {
    for (const Reference& r : kReferences) {
        if (r.c == c) {
            return &r.text;
        }
    }
    return nullptr;
}

// Below 0x20 XML 1.0 allows only the three referenced above; the others have no place in
// a document, not even as references, and a client's parser would refuse all of it.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

template <typename Insert>
std::string Fill(std::string_view form, std::span<const std::string> values, Insert insert) {
    std::string out;
    out.reserve(form.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < form.size();) {
        const std::size_t length = PlaceholderAt(form, i);
        if (length == 0) {
            out += form[i++];
            continue;
        }
        if (next < values.size()) {
            insert(out, values[next]);
        }
        ++next;
        i += length;
    }
    return out;
}

}  // namespace

std::string XmlTemplate::Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (const std::string_view* reference = ReferenceFor(c)) {
            out += *reference;
        } else if (!IsControl(c)) {
            out += c;
        }
    }
    return out;
}

std::string XmlTemplate::FillAttributes(std::string_view form,
                                        std::span<const std::string> values) {
    return Fill(form, values, [](std::string& out, const std::string& v) { out += Escape(v); });
}

std::string XmlTemplate::FillMarkup(std::string_view form, std::span<const std::string> markup) {
    return Fill(form, markup, [](std::string& out, const std::string& v) { out += v; });
}

}  // namespace kv5
