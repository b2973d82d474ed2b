// Template body of engine::media::wrapText (included by text.h).
#pragma once

namespace engine::media {

template <class WidthFn>
std::vector<TextLine> wrapText(const std::string& text, float maxWidth, WidthFn width) {
  std::vector<TextLine> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (maxWidth <= 0 || width(paragraph) <= maxWidth) {
      lines.push_back({paragraph, width(paragraph)});
    } else {
      std::string current;
      size_t pos = 0;
      while (pos <= paragraph.size()) {
        size_t space = paragraph.find(' ', pos);
        if (space == std::string::npos) space = paragraph.size();
        std::string word = paragraph.substr(pos, space - pos);
        std::string joined = current.empty() ? word : current + " " + word;
        if (width(joined) <= maxWidth) {
          current = joined;
        } else {
          if (!current.empty()) lines.push_back({current, width(current)});
          current.clear();
          // A word wider than the line is cut between characters.
          std::string piece;
          size_t i = 0;
          while (i < word.size()) {
            size_t before = i;
            nextCodepoint(word, i);
            std::string next = piece + word.substr(before, i - before);
            if (!piece.empty() && width(next) > maxWidth) {
              lines.push_back({piece, width(piece)});
              piece = word.substr(before, i - before);
            } else {
              piece = next;
            }
          }
          current = piece;
        }
        pos = space + 1;
      }
      lines.push_back({current, width(current)});
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace engine::media
