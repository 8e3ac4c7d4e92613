/*
 * Turns an HTTP body into UTF-8 text. content_type_charset pulls the charset parameter out of a
 * Content-Type value. decode_body_text decodes the body in that charset through an ICU converter
 * and then drops a leading byte order mark. It falls back to lossy UTF-8 decoding when the charset
 * is empty, is UTF-8, is unknown to ICU or fails.
 */
#include "http/body_text.h"

#include <climits>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include "common/text.h"
#include "common/utf8.h"

namespace tarvo {

namespace {

std::string_view trim_ascii_space(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// ICU writes U+001A for some single-byte charsets; every undecodable byte
// sequence is to give U+FFFD.
void write_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* error) {
    // Reasons past UCNV_IRREGULAR are the converter's reset, close and clone calls, not bad input.
    // Only unassigned, illegal and irregular sequences get U+FFFD.
    if (reason > UCNV_IRREGULAR) return;
    static const UChar kReplacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    // Clearing the error before writing lets the conversion carry on past the bad sequence instead
    // of stopping.
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::string without_byte_order_mark(std::string text) {
    // This runs after decoding, so a byte order mark is dropped whatever the charset, since U+FEFF
    // comes out as these three bytes.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

std::string decode_with_charset(std::string_view body, std::string_view charset) {
    if (charset.empty() || ascii_equal_ignore_case(charset, "utf-8") ||
        ascii_equal_ignore_case(charset, "utf8") || body.size() > INT_MAX) {
        return decode_utf8_lossy(body);
    }
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(std::string(charset).c_str(), &error));
    if (U_FAILURE(error) || !converter) return decode_utf8_lossy(body);
    ucnv_setToUCallBack(converter.get(), write_replacement, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) return decode_utf8_lossy(body);
    icu::UnicodeString decoded(body.data(), static_cast<int32_t>(body.size()), converter.get(), error);
    if (U_FAILURE(error)) return decode_utf8_lossy(body);
    std::string out;
    decoded.toUTF8String(out);
    return out;
}

}  // namespace

std::string content_type_charset(std::string_view content_type) {
    std::size_t start = content_type.find(';');
    while (start != std::string_view::npos) {
        std::size_t end = content_type.find(';', start + 1);
        // With no further ';' the npos length takes the rest of the string. For text/html;
        // Charset="ISO-8859-2" the loop matches Charset without regard to case and returns
        // ISO-8859-2 without its quotes.
        std::size_t length = end == std::string_view::npos ? end : end - start - 1;
        std::string_view parameter = trim_ascii_space(content_type.substr(start + 1, length));
        std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            ascii_equal_ignore_case(trim_ascii_space(parameter.substr(0, equals)), "charset")) {
            std::string_view value = trim_ascii_space(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
        start = end;
    }
    // A value with no charset parameter gives an empty string, which decode_with_charset decodes
    // as UTF-8.
    return {};
}

std::string decode_body_text(std::string_view body, std::string_view charset) {
    return without_byte_order_mark(decode_with_charset(body, charset));
}

}  // namespace tarvo
