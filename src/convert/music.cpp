// Music sequences (".sq" with their ".hd"/".bd" bank) to "sequence.tsv" and the bank's samples.
#include "convert/music.h"

#include <cmath>
#include <string>

#include "convert/bank_samples.h"
#include "convert/event_delay.h"
#include "convert/tsv_row.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

// Converts a music sequence and its sample bank into one text table plus the samples its tones
// use. After the bank and timing checks, velocity, channel, program, tone and event rows are
// appended in that order to one shared TextOutput. BankSamples is built on the same outputs and
// rows, and gives each tone row its sample index. The event walk runs last and returns the end
// time, which goes into the table's second row ahead of all those already written. Input outside
// the supported subset throws instead of being dropped.
constexpr std::uint32_t max_programs = 128;
// Events follow a 16-byte head and sixteen 16-byte channel records: 16 + 16 * 16 = 272.
constexpr std::uint64_t events_start = 272;
constexpr double max_frames = 57600000.0;  // 20 minutes at 48000 Hz
// Tempo events count too, the end event does not, so a sequence may hold at most 99999 events
// before its end.
constexpr std::uint32_t max_events = 100000;
constexpr std::uint8_t loop_controller = 99;

bool has_signature(ByteView view, const char (&signature)[5]) {
    return view.size() >= 16 && as_text(subview(view, 12, 4)) == std::string_view(signature, 4);
}

void check_bank(ByteView sequence, ByteView header, ByteView body) {
    // The size test has to stay first, since the reads after it rely on it. The stored header size
    // must match exactly here, whereas a keyed sound bank may have bytes after it.
    bool valid = header.size() >= 128 && read_u32le(header, 0) == header.size() &&
                 read_u32le(header, 4) == body.size() && has_signature(header, "SShd") &&
                 has_signature(sequence, "SSsq");
    require(valid, "Unsupported music bank");
}

void write_channel_rows(TextOutput& text, ByteView sequence, int variant) {
    for (std::uint32_t c = 0; c < 16; ++c) {
        ByteView channel = subview(sequence, 16 + 16 * c, 16);
        require(variant != 2 || read_u8(channel, 9) == 0, "Music modulation requires native LFO");
        TsvRow(text)
            .field("channel")
            .field(c)
            .field(read_u8(channel, 2))
            .field(read_u8(channel, 3))
            .field(read_u8(channel, 4))
            .field(read_u8(channel, 10))
            .end();
    }
}

// Checks one 16-byte tone record and writes it as a row. Bytes 10 and 14 and two bits of byte 15
// must have the one value supported here; bytes 10 and 14 get no column, so accepting others would
// lose them silently.
void write_tone_row(TextOutput& text, std::uint32_t program, ByteView tone, std::uint32_t index) {
    std::uint8_t low = read_u8(tone, 0);
    std::uint8_t high = read_u8(tone, 1);
    require(low <= high && high <= 127 && read_u8(tone, 2) <= 127 && read_u8(tone, 11) <= 127 &&
                read_u8(tone, 12) <= 127 && read_u8(tone, 10) == 0 && read_u8(tone, 14) == 127 &&
                (read_u8(tone, 15) & 0x60) == 0,
            "Unsupported music tone");
    TsvRow row(text);
    row.field("tone").field(program).field(low).field(high).field(read_u8(tone, 2)).field(index);
    row.field(read_u8(tone, 11)).field(read_u8(tone, 12)).field(read_u8(tone, 13)).field(read_u8(tone, 15));
    row.field(read_u16le(tone, 6)).field(read_u16le(tone, 8));
    // Byte 3 is signed, so 0xFF is written as -1 and not as 255.
    row.field(static_cast<std::int32_t>(static_cast<std::int8_t>(read_u8(tone, 3))));
    row.end();
}

void write_program_rows(TextOutput& text, ByteView header, BankSamples& samples, int variant) {
    std::uint64_t table = read_u32le(header, 16);
    // The table stores the last program number, so a stored 0 means one program and 127 the
    // permitted maximum of 128.
    std::uint32_t count = read_u16le(header, table) + 1u;
    require(count <= max_programs, "Too many music programs");
    for (std::uint32_t u = 0; u < count; ++u) {
        std::uint16_t entry = read_u16le(header, table + 2 + 2 * u);
        if (entry == 0xFFFF) {
            require(variant != 1, "Sparse version 1 music program");
            // An absent program still gets a row, with fixed values and no tones, so the program
            // rows number every slot without gaps.
            TsvRow(text).field("program").field(u).field(0u).field(64u).field(0u).field(0u).end();
            continue;
        }
        std::uint64_t q = table + entry;
        std::uint8_t head = read_u8(header, q);
        // A head of 0xFF marks the keyed programs that sound_bank.cpp reads, which have another
        // tone layout.
        require(head != 0xFF && read_u8(header, q + 1) <= 127 && read_u8(header, q + 2) <= 127,
                "Unsupported music program");
        TsvRow(text)
            .field("program")
            .field(u)
            .field(read_u8(header, q + 1))
            .field(read_u8(header, q + 2))
            .field(read_u8(header, q + 4))
            .field(static_cast<std::uint32_t>(head >> 7))
            .end();
        // The low seven bits of the head hold the tone count less one, and the top bit went into
        // the program row. A head of 0x83 gives a flag of 1 and four tones, at q + 8, q + 24, q +
        // 40 and q + 56.
        for (std::uint32_t w = 0; w <= (head & 0x7Fu); ++w) {
            std::uint64_t j = q + 8 + 16 * w;
            // The sample comes first: its failures win over a record cut short after its offset.
            std::uint32_t index = samples.index_of(std::uint64_t{read_u16le(header, j + 4)} * 8);
            ByteView tone = subview(header, j, 16);
            write_tone_row(text, u, tone, index);
        }
    }
}

// The clock of the event walk, in frames at 48000 Hz. Both divisors must be at least 1 before
// advance() is called.
struct Timing {
    std::uint32_t ticks_per_beat = 0;
    std::uint32_t tempo = 0;
    double accumulator = 0;

    // Only the reported time is rounded; the accumulator keeps its fraction, so rounding errors do
    // not add up over many short delays.
    std::uint32_t now() const { return static_cast<std::uint32_t>(std::floor(accumulator + 0.5)); }
    void advance(std::uint32_t ticks) {
        // With 480 ticks per beat and a tempo of 120, 240 ticks add 240 * 48000 * 60 / 57600 =
        // 12000 frames, a quarter of a second. The integer product is at most 4096 * 1000, so it
        // cannot overflow.
        accumulator += ticks * 48000.0 * 60.0 / static_cast<double>(ticks_per_beat * tempo);
        require(accumulator <= max_frames, "Music duration exceeds limit");
    }
};

void check_controller(std::uint8_t d1, std::uint8_t d2, std::uint32_t time, int variant, bool& loop_start,
                      bool& loop_end) {
    if (d1 == loop_controller) {
        if (d2 == 20) {
            // The version 1 table states only where the loop ends, so its start has to be time 0.
            require(variant != 1 || time == 0, "Unsupported music loop");
            loop_start = true;
        } else {
            require(d2 == 30, "Unsupported music loop");
            loop_end = true;
        }
    } else {
        require(d1 == 6 || d1 == 7 || d1 == 10 || (variant == 2 && (d1 == 1 || d1 == 2)),
                "Unsupported music controller");
    }
    require(!(d1 == 1 && d2 != 0), "Music modulation requires LFO");
}

// Writes the event rows and returns the end event's time.
std::uint32_t write_event_rows(TextOutput& text, ByteView sequence, Timing timing, int variant) {
    std::uint64_t position = events_start;
    std::uint8_t status = 0;
    bool loop_start = false;
    bool loop_end = false;
    for (std::uint32_t count = 0;;) {
        // Running status: a byte below 0x80 is already data and reuses the last status. A sequence
        // that opens with data still has status 0 and fails below as unsupported.
        if (read_u8(sequence, position) >= 0x80) status = read_u8(sequence, position++);
        std::uint8_t d1 = read_u8(sequence, position);
        // Each delay follows its event, so the first event is at time 0 and this one is timed
        // before its own delay is added.
        std::uint32_t time = timing.now();
        std::uint8_t kind = status & 0xF0;
        if (status == 0xFF) {
            if (d1 == 0x2F) {
                require(time > 0 && (variant != 1 || (loop_start && loop_end)), "Incomplete music sequence");
                return time;
            }
            require(d1 == 0x51, "Unsupported music meta event");
            std::uint16_t tempo = read_u16le(sequence, position + 1);
            require(tempo >= 1 && tempo <= 1000, "Invalid tempo event");
            // A tempo change writes no row. It only alters how the delays from here on turn into
            // frames, so the times in the table already include it.
            timing.tempo = tempo;
            position += 3;
        } else if (kind == 0x80 || kind == 0x90 || kind == 0xB0) {
            std::uint8_t d2 = read_u8(sequence, position + 1);
            require(d1 <= 127 && d2 <= 127, "Invalid music event");
            if (kind == 0xB0) check_controller(d1, d2, time, variant, loop_start, loop_end);
            TsvRow(text).field("event").field(time).field(status).field(d1).field(d2).end();
            position += 2;
        } else if (kind == 0xC0 || kind == 0xE0) {
            require(d1 <= 127, "Invalid program or pitch");
            // These events have a single data byte; the zero keeps the row as wide as the other
            // event rows.
            TsvRow(text).field("event").field(time).field(status).field(d1).field(0u).end();
            position += 1;
        } else {
            throw SetupError("Unsupported music event");
        }
        timing.advance(read_event_delay(sequence, position, "Invalid music event delta"));
        require(++count < max_events, "Incomplete music sequence");
    }
}

}  // namespace

NamedOutputs convert_music(ByteView sequence, ByteView header, ByteView body, int variant, const OutputLimits& limits) {
    check_bank(sequence, header, body);
    std::uint16_t value = read_u16le(sequence, 0);
    Timing timing;
    timing.ticks_per_beat = read_u16le(sequence, 2);
    timing.tempo = read_u16le(sequence, 4);
    require(value <= 127 && timing.ticks_per_beat >= 1 && timing.ticks_per_beat <= 4096 && timing.tempo >= 1 &&
                timing.tempo <= 1000,
            "Invalid music timing");

    NamedOutputs outputs;
    // The rows after the first two, which need the end time; they alone already count against the limit.
    TextOutput rows("sequence.tsv", limits.limit("sequence.tsv"));
    write_velocity_row(rows, header, read_u32le(header, 20), "Invalid music velocity map");
    write_channel_rows(rows, sequence, variant);
    BankSamples samples(body, outputs, rows, limits);
    write_program_rows(rows, header, samples, variant);
    std::uint32_t end_time = write_event_rows(rows, sequence, timing, variant);
    // The events are walked even if only samples are wanted, so a bad sequence fails whichever
    // outputs were asked for.
    if (!limits.wants("sequence.tsv")) return outputs;

    std::string text;
    TsvRow(text).field("TESSAVON_MUSIC").field(static_cast<std::uint32_t>(variant)).end();
    TsvRow(text).field(variant == 1 ? "loop" : "length").field(end_time).field(value).end();
    text += rows.text;
    // The rows were checked without the two leading ones, so the joined size needs its own check.
    limits.check("sequence.tsv", text.size());
    outputs["sequence.tsv"] = Bytes(text.begin(), text.end());
    return outputs;
}

}  // namespace tessavon::setup
