// Reading a large JSON document (the recipe, a data manifest) into the ordered_json values setup works on: the
// JSON library's own parser, setup's quick reader (what setup reads with), simdjson parsing the same text into its
// own form, and simdjson's form turned into the same ordered_json values; then the document written back in setup's
// layout by the JSON library and by setup's quick writer.
// Usage: json_parse_bench [--file <document>] [Google Benchmark options]; the default is the demo disc's recipe.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "core/json_reader.h"
#include "core/json_writer.h"

using namespace tessavon::setup;

namespace {

std::string document_text;

Json to_json(simdjson::dom::element element) {
    switch (element.type()) {
        case simdjson::dom::element_type::ARRAY: {
            Json array = Json::array();
            const simdjson::dom::array items = element.get_array().value_unsafe();
            for (simdjson::dom::element item : items) array.push_back(to_json(item));
            return array;
        }
        case simdjson::dom::element_type::OBJECT: {
            Json object = Json::object();
            const simdjson::dom::object fields = element.get_object().value_unsafe();
            for (simdjson::dom::key_value_pair field : fields) {
                object[std::string(field.key)] = to_json(field.value);
            }
            return object;
        }
        case simdjson::dom::element_type::INT64: {
            const std::int64_t value = element.get_int64().value_unsafe();
            return value >= 0 ? Json(static_cast<std::uint64_t>(value)) : Json(value);
        }
        case simdjson::dom::element_type::UINT64:
            return Json(element.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE:
            return Json(element.get_double().value_unsafe());
        case simdjson::dom::element_type::STRING:
            return Json(std::string(element.get_string().value_unsafe()));
        case simdjson::dom::element_type::BOOL:
            return Json(element.get_bool().value_unsafe());
        case simdjson::dom::element_type::NULL_VALUE:
            return Json(nullptr);
    }
    return Json();
}

void nlohmann_ordered_json(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(document_text.begin(), document_text.end(), nullptr, true, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text.size()));
}

void quick_reader_ordered_json(benchmark::State& state) {
    const std::optional<Json> check = read_json_quickly(document_text);
    if (!check || *check != Json::parse(document_text)) state.SkipWithError("the quick reader's values differ");
    for (auto _ : state) benchmark::DoNotOptimize(read_json_quickly(document_text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text.size()));
}

void simdjson_own_form(benchmark::State& state) {
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root = parser.parse(document_text).value();
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text.size()));
}

void simdjson_into_ordered_json(benchmark::State& state) {
    simdjson::dom::parser parser;
    Json check = to_json(parser.parse(document_text).value());
    if (check != parse_json(document_text)) state.SkipWithError("simdjson's values differ from the JSON library's");
    for (auto _ : state) benchmark::DoNotOptimize(to_json(parser.parse(document_text).value()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text.size()));
}

void nlohmann_dump(benchmark::State& state) {
    const Json document = parse_json(document_text);
    for (auto _ : state) benchmark::DoNotOptimize(document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict));
}

void quick_writer_dump(benchmark::State& state) {
    const Json document = parse_json(document_text);
    if (write_json_quickly(document) != document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict))
        state.SkipWithError("the quick writer's text differs");
    for (auto _ : state) benchmark::DoNotOptimize(write_json_quickly(document));
}

}  // namespace

BENCHMARK(nlohmann_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(quick_writer_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_ordered_json)->Unit(benchmark::kMillisecond);
BENCHMARK(quick_reader_ordered_json)->Unit(benchmark::kMillisecond);
BENCHMARK(simdjson_own_form)->Unit(benchmark::kMillisecond);
BENCHMARK(simdjson_into_ordered_json)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::filesystem::path file = TESSAVON_DEMO_RECIPE;
    if (argc > 2 && std::strcmp(argv[1], "--file") == 0) {
        file = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    document_text = std::string(as_text(read_file(file)));
    std::cout << file.string() << ": " << document_text.size() << " bytes\n";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
