/*
 * Prints one load as text, as JSON over several lines or on one line, or not at all, and keeps the
 * labels it ends up with. print lays the load's labels over those already held, then writes the
 * head and the rows; a failure message is only stored, because it stands after the rows. finish
 * closes the document, writing the head first if no load was printed. All output goes through one
 * buffer: the texts of a short row are escaped straight into room taken from it, those of a long
 * row one by one.
 */
#include "DumpView.h"

#include "Escaping.h"
#include "FailureLine.h"

#include <stdexcept>
#include <string_view>

namespace {

using output::writeLiteral;
using output::writeNumber;

// A row's room beyond its texts: its names, punctuation and four numbers.
constexpr std::size_t kRowRoom = 256 + 4 * output::kNumberRoom;

} // namespace

DumpView::DumpView(Format format, std::FILE* out) : format_(format), buffer_(out) {}

void DumpView::print(const roster::LoadResult& load, bool withFailure)
{
    // headWritten_ stands for the whole output here, whatever the format: finish sets it through
    // writeHead as well, so a load printed after finish throws too.
    if (headWritten_)
        throw std::logic_error("a second load printed into one output");
    // Must come before writeHead, which writes labels_ as they then stand.
    present::showOver(labels_, load);
    server_ = load.header();
    writeHead();
    for (std::size_t row = 0; row < load.rowCount(); ++row)
        writeRow(load, row);
    if (withFailure && load.failed())
        showFailure(present::kFailureMessage, failureWhy(load.failureKind(), load.failureCause()));
}

void DumpView::finish(std::string_view moreFields)
{
    if (finished_)
        return;
    writeHead();
    finished_ = true;
    switch (format_) {
    case Format::Json:
    case Format::JsonLine:
        put(format_ == Format::Json ? "\n  ],\n  \"failure\": " : "], \"failure\": ");
        if (failure_)
            writeString(*failure_);
        else
            put("null");
        put(format_ == Format::Json ? ",\n  \"cause\": " : ", \"cause\": ");
        if (cause_)
            writeString(*cause_);
        else
            put("null");
        // Put in unescaped, so the caller must have formatted it as JSON; Text and None drop it.
        put(moreFields);
        writeServer();
        put(format_ == Format::Json ? "\n}\n" : "}\n");
        break;
    case Format::Text:
        if (failure_) {
            put("Message: ");
            writeString(*failure_);
            put('\n');
        }
        break;
    case Format::None:
        break;
    }
    buffer_.flush();
}

// Takes effect once, from print or else from finish. The flag is set even for None, as print
// relies on it to refuse a second load.
void DumpView::writeHead()
{
    if (headWritten_)
        return;
    headWritten_ = true;
    if (format_ == Format::Json || format_ == Format::JsonLine) {
        put(format_ == Format::Json ? "{\n  \"labels\": [" : "{\"labels\": [");
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            if (i)
                put(", ");
            if (labels_[i])
                writeString(*labels_[i]);
            else
                put("null");
        }
        put(format_ == Format::Json ? "],\n  \"rows\": [" : "], \"rows\": [");
        return;
    }
    if (format_ == Format::None)
        return;
    // Numbered by place, not by count: with only the first and third label set, the lines are
    // Label1 and Label3.
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (!labels_[i])
            continue;
        put("Label");
        buffer_.number(static_cast<long long>(i + 1));
        put(": ");
        writeString(*labels_[i]);
        put('\n');
    }
}

// Builds a row through a bare pointer into the buffer's room: the bytes count as output only once
// committed, so `out` has to be carried on through each step.
void DumpView::writeRow(const roster::LoadResult& load, std::size_t row)
{
    ++rowsWritten_;
    if (format_ == Format::None)
        return;
    const std::array<std::string_view, 5> texts{load.caption(row), load.subItem(row, 0), load.subItem(row, 1),
                                                load.subItem(row, 2), load.subItem(row, 3)};
    // Counted before escaping and over all five texts, so several middling texts can make a long
    // row as well as one huge one.
    std::size_t textBytes = 0;
    for (const std::string_view text : texts)
        textBytes += text.size();
    const roster::PictureNumber classPicture = load.classPicture(row);
    const roster::PictureNumber racePicture = load.racePicture(row);

    // The whole row goes into room asked for once; each text can grow six times, and has its
    // quotes. A row of long texts writes each text through the buffer instead, in pieces.
    const bool longRow = textBytes > output::OutputBuffer::kPiece;
    char* out = buffer_.room(longRow ? kRowRoom : output::jsonStringRoom(textBytes) + 2 * texts.size() + kRowRoom);
    // The quotes around each text stand in the names and punctuation between them.
    const auto writeJsonText = [&](char* at, std::string_view text) {
        if (!longRow) [[likely]]
            return output::writeEscaped<output::Dialect::Json>(at, text);
        return writeLongText(at, text);
    };
    const auto writeSpelledOut = [&](char* at, std::string_view text) {
        if (!longRow) [[likely]]
            return output::writeEscaped<output::Dialect::Text>(at, text);
        return writeLongText(at, text);
    };
    if (json()) {
        // rowsWritten_ already includes this row, so 1 means that no comma goes before it.
        const bool first = rowsWritten_ == 1;
        if (format_ == Format::Json)
            out = first ? writeLiteral(out, "\n    {\"name\": \"") : writeLiteral(out, ",\n    {\"name\": \"");
        else
            out = first ? writeLiteral(out, "{\"name\": \"") : writeLiteral(out, ", {\"name\": \"");
        out = writeJsonText(out, texts[0]);
        out = writeJsonText(writeLiteral(out, "\", \"level\": \""), texts[1]);
        out = writeJsonText(writeLiteral(out, "\", \"zone\": \""), texts[2]);
        out = writeJsonText(writeLiteral(out, "\", \"map\": \""), texts[3]);
        out = writeJsonText(writeLiteral(out, "\", \"honor\": \""), texts[4]);
        out = writeNumber(writeLiteral(out, "\", \"classPicture\": "), classPicture);
        out = writeNumber(writeLiteral(out, ", \"racePicture\": "), racePicture);
        // The numbers as the file gives them: one more than the picture, when they converted.
        out = writeLiteral(out, ", \"race\": ");
        // A picture of 3 prints as race 4; null marks a number that didn't convert, while
        // racePicture above is printed either way.
        out = load.hasRacePicture(row) ? writeNumber(out, racePicture + 1) : writeLiteral(out, "null");
        out = writeLiteral(out, ", \"class\": ");
        out = load.hasClassPicture(row) ? writeNumber(out, classPicture + 1) : writeLiteral(out, "null");
        *out++ = '}';
    } else {
        out = writeSpelledOut(writeLiteral(out, "Row: "), texts[0]);
        out = writeSpelledOut(writeLiteral(out, " | Level: "), texts[1]);
        out = writeSpelledOut(writeLiteral(out, " | Zona: "), texts[2]);
        out = writeSpelledOut(writeLiteral(out, " | Mapa: "), texts[3]);
        out = writeSpelledOut(writeLiteral(out, " | Honor: "), texts[4]);
        out = writeNumber(writeLiteral(out, " | class picture "), classPicture);
        out = writeNumber(writeLiteral(out, " | race picture "), racePicture);
        *out++ = '\n';
    }
    buffer_.commit(out);
    buffer_.flushIfFull();
}

// The row built so far is committed first, so that the text lands after it. The buffer writes on
// from there, so the caller must drop its old pointer and go on with the returned room, which is
// meant for names, punctuation and numbers, not for another long text.
char* DumpView::writeLongText(char* at, std::string_view text)
{
    buffer_.commit(at);
    if (json())
        buffer_.escaped<output::Dialect::Json>(text);
    else
        buffer_.escaped<output::Dialect::Text>(text);
    return buffer_.room(kRowRoom);
}

void DumpView::writeServer()
{
    // One lead for each entry, in the header's order; an entry added there needs its lead here, or
    // the index runs past the end.
    static constexpr std::string_view kLeads[] = {
        "{\"name\": ", ", \"owner\": ", ", \"maxPlayers\": ", ", \"playersCount\": "};
    put(format_ == Format::Json ? ",\n  \"server\": " : ", \"server\": ");
    for (std::size_t i = 0; i < server_.size(); ++i) {
        put(kLeads[i]);
        if (server_[i])
            writeString(*server_[i]);
        else
            put("null");
    }
    put('}');
}

// None has no form of its own here and gets the text form.
void DumpView::appendString(std::string& out, std::string_view text, Format format)
{
    if (format == Format::Json || format == Format::JsonLine)
        output::appendJsonString(out, text);
    else
        output::appendSpelledOut(out, text);
}

void DumpView::writeString(std::string_view text)
{
    if (json())
        buffer_.jsonString(text);
    else
        buffer_.spelledOut(text);
}
