#include "platform/desktop/spell_checker/hunspell_dictionary.h"

#include <hunspell/hunspell.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <filesystem>
#include <map>

#include "common/unicode/utf.h"
#include "platform/foundation/exception/exception.h"

namespace layer::desktop {

namespace {

// Hunspell's names for encodings that ICU knows under another name; the rest
// (ISO8859-n, KOI8-R, KOI8-U, UTF-8) ICU matches itself, ignoring case and
// punctuation.
std::string icuEncodingName(std::string hunspellName) {
  static const std::map<std::string, std::string> kAliases = {
      {"microsoft-cp1251", "windows-1251"}, {"TIS620-2533", "TIS-620"}, {"ISCII-DEVANAGARI", "x-iscii-de"}};
  auto alias = kAliases.find(hunspellName);
  return alias != kAliases.end() ? alias->second : hunspellName;
}

bool isUtf8(const std::string& encoding) { return ucnv_compareNames(encoding.c_str(), "UTF-8") == 0; }

}  // namespace

void HunspellDictionary::HunspellDeleter::operator()(Hunhandle* handle) const noexcept { Hunspell_destroy(handle); }
void HunspellDictionary::ConverterDeleter::operator()(UConverter* converter) const noexcept { ucnv_close(converter); }

HunspellDictionary::HunspellDictionary(const DictionaryFiles& files) : name_(files.name) {
  // Hunspell prints a warning and builds an empty dictionary for missing files.
  std::error_code error;
  if (!std::filesystem::is_regular_file(files.affixPath, error) ||
      !std::filesystem::is_regular_file(files.dictionaryPath, error)) {
    throw foundation::Exception(foundation::kInvalidArgumentException, "no dictionary files for " + files.name);
  }
  hunspell_.reset(Hunspell_create(files.affixPath.c_str(), files.dictionaryPath.c_str()));
  if (!hunspell_)
    throw foundation::Exception(foundation::kGenericException, "cannot load the dictionary " + files.name);
  const char* encoding = Hunspell_get_dic_encoding(hunspell_.get());
  const std::string encodingName = encoding != nullptr ? encoding : "ISO8859-1";  // Hunspell's own default
  if (isUtf8(encodingName)) return;

  UErrorCode status = U_ZERO_ERROR;
  converter_.reset(ucnv_open(icuEncodingName(encodingName).c_str(), &status));
  if (U_FAILURE(status) || !converter_) {
    throw foundation::Exception(foundation::kGenericException,
                                "the dictionary " + files.name + " uses the unknown encoding " + encodingName);
  }
  // A character the dictionary's set lacks must fail the conversion, not turn
  // into a substitute that could match some other word.
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter_.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

HunspellDictionary::~HunspellDictionary() = default;

std::optional<std::string> HunspellDictionary::encode(std::u16string_view word) {
  if (!converter_) return unicode::utf16ToUtf8(word);
  ucnv_resetFromUnicode(converter_.get());
  std::string bytes(
      word.size() * static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(1, ucnv_getMaxCharSize(converter_.get()))), '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t written = ucnv_fromUChars(converter_.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                          word.data(), static_cast<int32_t>(word.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  bytes.resize(static_cast<size_t>(written));
  return bytes;
}

std::u16string HunspellDictionary::decode(std::string_view bytes) {
  if (!converter_) return unicode::utf8ToUtf16(bytes);
  ucnv_resetToUnicode(converter_.get());
  std::u16string units(bytes.size() * 2 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t written = ucnv_toUChars(converter_.get(), units.data(), static_cast<int32_t>(units.size()),
                                        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return {};
  units.resize(static_cast<size_t>(written));
  return units;
}

bool HunspellDictionary::spell(std::u16string_view word) {
  if (word.empty() || word.size() > kMaxWordUnits) return false;
  std::lock_guard lock(mutex_);
  std::optional<std::string> encoded = encode(word);
  return encoded && Hunspell_spell(hunspell_.get(), encoded->c_str()) != 0;
}

std::vector<std::u16string> HunspellDictionary::suggest(std::u16string_view word) {
  std::vector<std::u16string> suggestions;
  if (word.empty() || word.size() > kMaxWordUnits) return suggestions;
  std::lock_guard lock(mutex_);
  std::optional<std::string> encoded = encode(word);
  if (!encoded) return suggestions;
  char** list = nullptr;
  const int count = Hunspell_suggest(hunspell_.get(), &list, encoded->c_str());
  for (int i = 0; i < count; ++i) {
    std::u16string suggestion = decode(list[i]);
    if (!suggestion.empty()) suggestions.push_back(std::move(suggestion));
  }
  if (list != nullptr) Hunspell_free_list(hunspell_.get(), &list, count);
  return suggestions;
}

}  // namespace layer::desktop
