#include "platform/desktop/spell_checker/word_scanner.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

namespace {

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool startsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool isSpace(std::u16string_view text, size_t index) {
  // Surrogates are never spaces, so a unit test is enough here.
  return u_isUWhiteSpace(text[index]) != 0;
}

}  // namespace

bool isAddress(std::u16string_view chunk) {
  // Opening brackets and quotes before an address: "(see https://...)".
  while (!chunk.empty() && (chunk.front() == u'(' || chunk.front() == u'<' || chunk.front() == u'[' ||
                            chunk.front() == u'"' || chunk.front() == u'\'' || chunk.front() == u'\u201C')) {
    chunk.remove_prefix(1);
  }
  if (chunk.find(u"://") != std::u16string_view::npos) return true;
  if (startsWithIgnoringCase(chunk, u"www.") || startsWithIgnoringCase(chunk, u"mailto:")) return true;
  const size_t at = chunk.find(u'@');
  if (at == std::u16string_view::npos || at == 0) return false;
  const size_t dot = chunk.find(u'.', at + 2);
  return dot != std::u16string_view::npos && dot + 1 < chunk.size() && u_isalnum(chunk[dot + 1]);
}

void WordScanner::BreakIteratorDeleter::operator()(UBreakIterator* iterator) const noexcept { ubrk_close(iterator); }

WordScanner::WordScanner(std::u16string_view text, const std::string& locale) : text_(text) {
  UErrorCode status = U_ZERO_ERROR;
  breaks_.reset(ubrk_open(UBRK_WORD, locale.c_str(), text_.data(), static_cast<int32_t>(text_.size()), &status));
  if (U_FAILURE(status) || !breaks_) {
    throw foundation::Exception(foundation::kGenericException,
                                std::string("no word boundaries available: ") + u_errorName(status));
  }
}

WordScanner::~WordScanner() = default;

std::optional<WordRange> WordScanner::firstWordAtOrAfter(size_t offset) {
  if (offset >= text_.size()) return std::nullopt;
  // isBoundary leaves the iterator at offset when it is a boundary, else at
  // the next boundary after it: either way at the start of a segment.
  ubrk_isBoundary(breaks_.get(), static_cast<int32_t>(offset));
  return scanFromCurrent();
}

std::optional<WordRange> WordScanner::nextWord() { return scanFromCurrent(); }

std::optional<WordRange> WordScanner::scanFromCurrent() {
  int32_t begin = ubrk_current(breaks_.get());
  while (begin != UBRK_DONE) {
    const int32_t end = ubrk_next(breaks_.get());
    if (end == UBRK_DONE) break;
    const int32_t status = ubrk_getRuleStatus(breaks_.get());
    const auto wordBegin = static_cast<size_t>(begin);
    const auto wordEnd = static_cast<size_t>(end);
    if (status >= UBRK_WORD_LETTER && status < UBRK_WORD_LETTER_LIMIT && !holdsDigit(wordBegin, wordEnd) &&
        !isInsideAddress(wordBegin, wordEnd)) {
      return WordRange{wordBegin, wordEnd - wordBegin};
    }
    begin = end;
  }
  return std::nullopt;
}

bool WordScanner::holdsDigit(size_t begin, size_t end) const {
  size_t i = begin;
  while (i < end) {
    UChar32 c;
    U16_NEXT(text_.data(), i, end, c);
    if (u_isdigit(c)) return true;
  }
  return false;
}

bool WordScanner::isInsideAddress(size_t begin, size_t end) {
  if (begin >= chunkBegin_ && end <= chunkEnd_ && chunkEnd_ > chunkBegin_) return chunkIsAddress_;
  size_t chunkBegin = begin;
  while (chunkBegin > 0 && !isSpace(text_, chunkBegin - 1)) --chunkBegin;
  size_t chunkEnd = end;
  while (chunkEnd < text_.size() && !isSpace(text_, chunkEnd)) ++chunkEnd;
  chunkBegin_ = chunkBegin;
  chunkEnd_ = chunkEnd;
  chunkIsAddress_ = isAddress(text_.substr(chunkBegin, chunkEnd - chunkBegin));
  return chunkIsAddress_;
}

}  // namespace layer::desktop
