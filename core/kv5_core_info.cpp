// The read-only queries (article, clock, cash and fiscal registers, tax table) and the XML
// documents client programs receive. Replies are cut by position and copied verbatim:
// leading zeros, spaces and the device's own money units stay as the device sent them, so
// a client sees exactly what the register holds.

#include <string_view>
#include <vector>

#include "kv5_core.h"
#include "number_format.h"
#include "string_table.h"
#include "xml_template.h"

namespace kv5 {

namespace {

constexpr unsigned kConfigDocumentHead = 5003;
constexpr unsigned kTaxElement = 5004;
constexpr unsigned kConfigDocumentTail = 5005;
constexpr unsigned kArticleDocument = 5006;
constexpr unsigned kCashDocument = 5007;
constexpr unsigned kFiscalDocument = 5008;
constexpr unsigned kTaxesDocument = 5009;
constexpr unsigned kDocumentsDocument = 5011;

constexpr int kArticleCodeWidth = 4;

enum class Take {
    Verbatim,
    // The device's flag reads the other way round from the attribute clients have always
    // received: '1' there is dividual="0".
    InvertedFlag,
};

struct ReplyField {
    std::size_t pos;
    std::size_t len;
    std::string_view attribute;
    Take take = Take::Verbatim;
};

// "ARTD" data.
constexpr ReplyField kArticleLayout[] = {
    {0, 4, "index"},     {4, 24, "name"},     {28, 1, "dividual", Take::InvertedFlag},
    {29, 8, "taxes"},    {37, 10, "soldqty"}, {47, 10, "salesum"},
    {57, 9, "longcode"},
};

// "CCAS" data.
constexpr ReplyField kCashLayout[] = {
    {0, 11, "rest"},    {11, 11, "income"}, {22, 11, "outcome"},      {33, 11, "sales"},
    {44, 11, "return"}, {55, 11, "total"},  {66, 11, "check_income"}, {77, 11, "check_outcome"},
};

// "CFIS" data: a sales half and a return half of the same shape; the eleventh field of each
// half (108 and 240) is not reported.
constexpr ReplyField kFiscalLayout[] = {
    {0, 12, "total"},           {12, 12, "tax1_total"},      {24, 12, "tax2_total"},
    {36, 12, "tax3_total"},     {48, 12, "tax4_total"},      {60, 12, "tax5_total"},
    {72, 12, "tax6_total"},     {84, 12, "tax7_total"},      {96, 12, "tax8_total"},
    {120, 12, "untaxed_total"}, {132, 12, "return"},         {144, 12, "tax1_return"},
    {156, 12, "tax2_return"},   {168, 12, "tax3_return"},    {180, 12, "tax4_return"},
    {192, 12, "tax5_return"},   {204, 12, "tax6_return"},    {216, 12, "tax7_return"},
    {228, 12, "tax8_return"},   {252, 12, "untaxed_return"},
};

// Whatever of the field the data reaches: a short reply still shows what it holds.
std::string_view Slice(std::string_view data, const ReplyField& field) {
    return field.pos < data.size() ? data.substr(field.pos, field.len) : std::string_view();
}

std::string FieldValue(std::string_view data, const ReplyField& field) {
    const std::string_view slice = Slice(data, field);
    if (field.take == Take::InvertedFlag) {
        return slice == "1" ? "0" : "1";
    }
    return std::string(slice);
}

template <std::size_t N>
std::string ReplyDocument(unsigned form, std::string_view data, const ReplyField (&layout)[N]) {
    std::vector<std::string> values;
    values.reserve(N);
    for (const ReplyField& field : layout) {
        values.push_back(FieldValue(data, field));
    }
    return XmlTemplate::FillAttributes(StringTable::Text(form), values);
}

bool IsTaxed(char type) {
    return type == '0' || type == '1' || type == '2';
}

// Indexes follow the device's slots, so they need not be consecutive.
std::string TaxElements(const CPrinterInfo& info) {
    std::string elements;
    for (std::size_t i = 0; i < info.TaxRates.size(); ++i) {
        const CPrinterInfo::TaxRate& rate = info.TaxRates[i];
        if (!IsTaxed(rate.Type)) {
            continue;
        }
        const std::string values[] = {std::to_string(i), rate.Date, std::string(1, rate.Type),
                                      rate.RatePercent};
        elements += XmlTemplate::FillAttributes(StringTable::Text(kTaxElement), values);
    }
    return elements;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string Unblank(const std::string& text) {
    return IsBlank(text) ? std::string() : text;
}

// The quotes become apostrophes, as clients have always received the owner's name.
std::string OwnerValue(const std::string& owner) {
    std::string value = Unblank(owner);
    for (char& c : value) {
        if (c == '"') {
            c = '\'';
        }
    }
    return value;
}

// Before the first read the key position is unknown; an empty attribute says so where a
// NUL byte would break the document.
std::string KeyValue(char key) {
    return key == 0 ? std::string() : std::string(1, key);
}

}  // namespace

std::string CKV5Core::GetArticleInfo(std::int16_t article) {
    log_.LogTrace("GetArticleInfo(Article = %d)", article);
    if (article < 1 || article > printerInfo_.MaxArticles) {
        return {};
    }
    // Its code would name an article below 1000, and the answer would be that one's.
    if (!NumberFormat::ArticleCodeIsUnique(article)) {
        SetLastError(kAmbiguousArticle, "INVALIDARTICLE");
        ShowError(lastErrorMessage_);
        return {};
    }
    const std::string code =
        NumberFormat::FormatArticleCode(article, kArticleCodeWidth).substr(0, kArticleCodeWidth);
    return InternalGetInfoFromPrinter("ARTD" + code, "ARTD");
}

std::string CKV5Core::TracedQuery(const char* mnemonic, const char* operation) {
    std::string data = InternalGetInfoFromPrinter(mnemonic, mnemonic);
    log_.LogTrace("%s() = %s", operation, data.c_str());
    return data;
}

std::string CKV5Core::GetPrinterTime() {
    return TracedQuery("GETD", "GetPrinterTime");
}

std::string CKV5Core::GetCashInfo() {
    return TracedQuery("CCAS", "GetCashInfo");
}

std::string CKV5Core::GetFiscalInfo() {
    return TracedQuery("CFIS", "GetFiscalInfo");
}

std::string CKV5Core::GetTaxesInfo() {
    return TracedQuery("CNAL", "GetTaxesInfo");
}

std::string CKV5Core::GetArticleInfoXML(std::int16_t article) {
    const std::string data = GetArticleInfo(article);
    return data.empty() ? std::string() : ArticleInfoDocument(data);
}

std::string CKV5Core::GetCashInfoXML() {
    const std::string data = GetCashInfo();
    return data.empty() ? std::string() : CashInfoDocument(data);
}

std::string CKV5Core::GetFiscalInfoXML() {
    const std::string data = GetFiscalInfo();
    return data.empty() ? std::string() : FiscalInfoDocument(data);
}

std::string CKV5Core::GetDocumentsInfoXML() {
    DocumentsCounters counters;
    return GetDocumentsInfo(counters).empty() ? std::string() : DocumentsInfoDocument(counters);
}

std::string CKV5Core::GetTaxesInfoXML() const {
    return TaxesInfoDocument(printerInfo_);
}

std::string CKV5Core::GetPrinterConfigXML(bool refreshFromPrinter) {
    if (refreshFromPrinter) {
        ReadPrinterInfo(printerInfo_);
    }
    return PrinterConfigDocument(printerInfo_);
}

std::string CKV5Core::ArticleInfoDocument(std::string_view artdData) {
    return ReplyDocument(kArticleDocument, artdData, kArticleLayout);
}

std::string CKV5Core::CashInfoDocument(std::string_view ccasData) {
    return ReplyDocument(kCashDocument, ccasData, kCashLayout);
}

std::string CKV5Core::FiscalInfoDocument(std::string_view cfisData) {
    return ReplyDocument(kFiscalDocument, cfisData, kFiscalLayout);
}

std::string CKV5Core::DocumentsInfoDocument(const DocumentsCounters& counters) {
    const std::string values[] = {
        std::to_string(counters.last_check_num),     std::to_string(counters.last_doc_num),
        std::to_string(counters.last_serv_doc_num),  std::to_string(counters.article_mode),
        std::to_string(counters.fiscal_report_made), std::to_string(counters.fiscal_report_num),
    };
    return XmlTemplate::FillAttributes(StringTable::Text(kDocumentsDocument), values);
}

std::string CKV5Core::TaxesInfoDocument(const CPrinterInfo& info) {
    const std::string elements[] = {TaxElements(info)};
    return XmlTemplate::FillMarkup(StringTable::Text(kTaxesDocument), elements);
}

std::string CKV5Core::PrinterConfigDocument(const CPrinterInfo& info) {
    const std::string values[] = {
        info.SerialNumber,
        Unblank(info.FiscalNumber),
        OwnerValue(info.Owner),
        info.DeviceDate,
        info.DeviceTime,
        KeyValue(info.KeyPosition),
        std::to_string(info.MaxArticles),
        info.MoneyDate,
        std::to_string(info.DecPointPosition),
        info.MoneyName,
    };
    return XmlTemplate::FillAttributes(StringTable::Text(kConfigDocumentHead), values) +
           TaxElements(info) + StringTable::Text(kConfigDocumentTail);
}

}  // namespace kv5
