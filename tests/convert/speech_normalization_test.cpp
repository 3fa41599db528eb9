// The speech projection tables out of the boot executable: the "LSN1" file and the segment lookup.
#include "convert/speech_normalization.h"

#include <gtest/gtest.h>

#include "convert/source_mutations.h"
#include "forge/speech_table_writer.h"

namespace tessavon::setup {
namespace {

using namespace forge;
using testing::setup_error_message;

// Builds small 32-bit ELF images around known speech tables and checks what
// convert_speech_normalization makes of them, byte for byte on success and by exact message on
// refusal. patterned_speech_tables supplies the contents and make_speech_executable or an
// ElfWriter wraps them. expected_lsn1 then rebuilds the wanted output from the same SpeechTables:
// a 16-byte header of magic, 1, 21 and 10, then the tables, then the blocks, with no padding
// between. Where a test uses an ElfWriter itself, it adds the segments first and then places the
// tables in them. The address lookup, segment_bytes, is also tested alone.
Bytes expected_lsn1(const SpeechTables& tables) {
    Bytes out = {'L', 'S', 'N', '1'};
    append_u32le(out, 1);
    append_u32le(out, 21);
    append_u32le(out, 10);
    for (const Bytes& table : tables.tables) out.insert(out.end(), table.begin(), table.end());
    for (const Bytes& block : tables.blocks) out.insert(out.end(), block.begin(), block.end());
    return out;
}

TEST(SpeechNormalization, CopiesTheThreeTablesAndTheThreeBlocksInOrder) {
    SpeechTables tables = patterned_speech_tables(3);
    Bytes output = convert_speech_normalization(make_speech_executable(tables));
    // The header takes 16 bytes, so the tables and blocks make up the other 3300. The literal size
    // is needed because expected_lsn1 would silently follow a change in the forge's table sizes.
    ASSERT_EQ(output.size(), 3316u);
    EXPECT_EQ(output, expected_lsn1(tables));
}

TEST(SpeechNormalization, FindsTablesInAnyLoadableSegmentAndSkipsOtherSegmentTypes) {
    SpeechTables tables = patterned_speech_tables(5);
    // Moves the tables out of the segment that holds the descriptors, so the converter must look
    // up each address instead of relying on one segment.
    tables.table_addresses = {0x500000, 0x500400, 0x500800};
    ElfWriter writer;
    // A note segment over the same addresses comes first and must be passed over.
    ElfSegment note;
    // Type 4 is PT_NOTE in ELF, while loadable segments have type 1. If the lookup went by address
    // alone, the 0xEE fill would end up in the output.
    note.type = 4;
    note.virtual_address = speech_segment_address;
    note.content = Bytes(speech_segment_size, 0xEE);
    writer.add_segment(std::move(note));
    writer.add_segment(speech_segment_address, 0x1E80);  // the blocks and descriptors, ending at them exactly
    writer.add_segment(0x500000, 0x1000);
    // A later loadable segment over the same range is never read: the first one that holds it wins.
    ElfSegment shadow;
    shadow.virtual_address = 0x500000;
    shadow.content = Bytes(0x1000, 0xAB);
    writer.add_segment(std::move(shadow));
    place_speech_tables(writer, tables);
    EXPECT_EQ(convert_speech_normalization(writer.write()), expected_lsn1(tables));
}

TEST(SpeechNormalization, DoesNotExamineTheFirstIdentificationByte) {
    SpeechTables tables = patterned_speech_tables(1);
    Bytes executable = make_speech_executable(tables);
    // Clears only the 0x7F. The letters after it do count: another test changes the F at index 3
    // and expects a refusal.
    executable[0] = 0;
    EXPECT_EQ(convert_speech_normalization(executable), expected_lsn1(tables));
}

TEST(SegmentBytes, ReturnsRangesThatEndExactlyAtTheSegmentEndAndRefusesOneByteMore) {
    ElfWriter writer;
    ElfSegment segment;
    segment.virtual_address = 0x1000;
    segment.content = {10, 11, 12, 13, 14, 15, 16, 17};
    segment.memory_size = 0x100;  // only the file bytes count
    writer.add_segment(std::move(segment));
    Bytes executable = writer.write();
    // The file bytes cover 0x1000 up to, but not including, 0x1008, so length 2 from 0x1006 takes
    // the last two. Length 3 would end at 0x1009 and is refused, although the memory size reaches
    // 0x1100.
    ByteView tail = segment_bytes(executable, 0x1006, 2);
    EXPECT_EQ(Bytes(tail.begin(), tail.end()), (Bytes{16, 17}));
    EXPECT_EQ(segment_bytes(executable, 0x1000, 0).size(), 0u);
    EXPECT_EQ(setup_error_message([&] { segment_bytes(executable, 0x1006, 3); }), "Speech table outside ELF");
    EXPECT_EQ(setup_error_message([&] { segment_bytes(executable, 0xFFF, 2); }), "Speech table outside ELF");
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which lies below the segment's end, so an end check on
    // a wrapped sum could pass.
    EXPECT_EQ(setup_error_message([&] { segment_bytes(executable, 0xFFFFFFFF, 2); }), "Speech table outside ELF");
}

TEST(SpeechNormalization, RefusesOtherExecutablesAndTables) {
    SpeechTables valid = patterned_speech_tables(2);
    // Gives each case its own copy of valid and fresh options, so a change can't leak into the
    // next case and each refusal has one cause.
    auto executable_with = [&](auto change) {
        SpeechTables tables = valid;
        ElfOptions options;
        change(tables, options);
        return make_speech_executable(tables, options);
    };
    Bytes not_elf = make_speech_executable(valid);
    not_elf[3] = 'G';
    Bytes segment_past_end = make_speech_executable(valid);
    // Cut inside the third table: the data segment's file offset is in its program header (the second).
    std::uint32_t data_offset = read_u32le(segment_past_end, 52 + 32 + 4);
    // Keeps 20 bytes of the third table. The program header still claims the whole segment, so the
    // address is found and the error comes from the file's bounds, not from the segment lookup.
    segment_past_end.resize(data_offset + (valid.table_addresses[2] - speech_segment_address) + 20);
    ElfWriter stray_table;
    stray_table.add_segment(speech_segment_address, speech_segment_size);
    place_speech_tables(stray_table, valid);
    // Must follow place_speech_tables, or that call would write over it. The only segment here
    // doesn't cover 0x800000.
    stray_table.place_u32(speech_descriptor_address + 8, 0x800000);
    ElfWriter small;
    small.add_segment(speech_segment_address, 0x1000);  // ends before the last block and the descriptors
    struct Case {
        const char* name;
        Bytes source;
        const char* message;
    };
    // Shapes are checked table by table: 21 rows, the number in the LSN1 header, is refused for
    // the third table.
    const Case cases[] = {
        {"not ELF", not_elf, "Expected 32-bit ELF"},
        {"64-bit", executable_with([](SpeechTables&, ElfOptions& o) { o.elf_class = 2; }), "Expected 32-bit ELF"},
        {"big-endian", executable_with([](SpeechTables&, ElfOptions& o) { o.data_encoding = 2; }),
         "Expected 32-bit ELF"},
        {"other program header size", executable_with([](SpeechTables&, ElfOptions& o) { o.program_header_size = 40; }),
         "Invalid ELF segments"},
        {"129 program headers", executable_with([](SpeechTables&, ElfOptions& o) { o.program_header_count = 129; }),
         "Invalid ELF segments"},
        {"first table with 20 rows", executable_with([](SpeechTables& t, ElfOptions&) { t.rows[0] = 20; }),
         "Unsupported speech projection"},
        {"second table with 11 columns", executable_with([](SpeechTables& t, ElfOptions&) { t.columns[1] = 11; }),
         "Unsupported speech projection"},
        {"third table with 21 rows", executable_with([](SpeechTables& t, ElfOptions&) { t.rows[2] = 21; }),
         "Unsupported speech projection"},
        {"table outside every segment", stray_table.write(), "Speech table outside ELF"},
        {"blocks and descriptors outside every segment", small.write(), "Speech table outside ELF"},
        {"segment bytes past the end of the file", segment_past_end, "Source data extent is out of bounds"},
        {"shorter than the identification", Bytes{0x7F, 'E', 'L'}, "Source data extent is out of bounds"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setup_error_message([&] { convert_speech_normalization(c.source); }), c.message) << c.name;
    }
}

TEST(SpeechNormalization, MutatedExecutablesEitherConvertOrFailCleanly) {
    Bytes valid = make_speech_executable(patterned_speech_tables(9));
    // The first hot range is the 52-byte ELF header with two 32-byte program headers. The second
    // is 24 bytes of descriptors, at 0x1E68 in the data segment.
    testing::expect_only_setup_errors(valid, [](ByteView s) { convert_speech_normalization(s); }, 61, 400,
                                      {{0, 52 + 64}, {0x1E68 + 0x180, 0x1E68 + 0x180 + 24}});
}

}  // namespace
}  // namespace tessavon::setup
