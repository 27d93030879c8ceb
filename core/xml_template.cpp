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
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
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
