// The OpenAPI 3 description of the machine interface (GET /api/v1/openapi.json). It
// describes the routes and the shapes of their documents; the calculation's own inputs
// and outputs are in the model document, since they come from the layout file.
#include <nlohmann/json.hpp>

#include "app/api/ApiService.h"

namespace orv {

// Builds the document as one nested ordered_json value: the component schemas first as locals,
// then the paths that point to them by $ref. It returns the result as text, and ordered_json keeps
// members in insertion order, so keys come out in the order written here.
std::string ApiService::openApiDocument() {
  using json = nlohmann::ordered_json;
  // Problem is the shape errorDocument writes: one required string member "error".
  const json problem = {{"type", "object"},
                        {"properties", {{"error", {{"type", "string"}}}}},
                        {"required", json::array({"error"})}};
  // "nullable" is the OpenAPI 3.0 way to allow null beside a type; it is reused for lower, upper
  // and an output's value.
  const json nullableNumber = {{"type", "number"}, {"nullable", true}};
  const json caption = {
      {"type", "string"},
      {"description",
       "What the page shows as the item's caption (the label to its left or above it, a check "
       "box's own text, or the caption the layout names); empty when it has none"}};
  const json units = {{"type", "string"},
                      {"description", "The item's units; empty when it has none"}};
  // Only name, kind and caption are required; units, default, limits, format and choices are
  // described but may be absent from any input entry.
  const json input = {
      {"type", "object"},
      {"required", json::array({"name", "kind", "caption"})},
      {"properties",
       {{"name", {{"type", "string"}}},
        {"kind",
         {{"type", "string"},
          {"enum", json::array({"number", "text", "choice", "checkbox", "radio"})}}},
        {"caption", caption},
        {"units", units},
        {"default", {{"type", "string"}, {"nullable", true}}},
        {"lower", nullableNumber},
        {"upper", nullableNumber},
        {"lowerText", {{"type", "string"}}},
        {"upperText", {{"type", "string"}}},
        {"format", {{"type", "string"}}},
        {"choices", {{"type", "array"}, {"items", {{"type", "string"}}}}}}}};
  // Unlike an input, an output must carry units and format, while its kind is optional.
  const json output = {
      {"type", "object"},
      {"required", json::array({"name", "caption", "units", "format"})},
      {"properties",
       {{"name", {{"type", "string"}}},
        {"caption", caption},
        {"units", units},
        {"format", {{"type", "string"}}},
        {"kind", {{"type", "string"}, {"enum", json::array({"number", "text"})}}}}}};
  // Plot lists no required members, so every property may be absent from a plot entry.
  const json plot = {{"type", "object"},
                     {"properties",
                      {{"name", {{"type", "string"}}},
                       {"caption", caption},
                       {"window", {{"type", "integer"}}},
                       {"width", {{"type", "integer"}}},
                       {"height", {{"type", "integer"}}}}}};
  // Model reaches Input, Output and Plot through $ref to the names registered under components at
  // the end of doc; renaming a schema means changing both places.
  const json model = {{"type", "object"},
                      {"required", json::array({"inputs", "outputs", "plots"})},
                      {"properties",
                       {{"headers", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                        {"inputs", {{"type", "array"}, {"items", {{"$ref", "#/components/schemas/Input"}}}}},
                        {"outputs", {{"type", "array"}, {"items", {{"$ref", "#/components/schemas/Output"}}}}},
                        {"plots", {{"type", "array"}, {"items", {{"$ref", "#/components/schemas/Plot"}}}}}}}};
  // readSolveRequest turns these values into typed text: strings as sent, numbers in their
  // shortest JSON form, and true and false as 1 and 0. Arrays and objects become input problems
  // rather than a refused request.
  const json solveRequest = {
      {"type", "object"},
      {"required", json::array({"inputs"})},
      {"properties",
       {{"inputs",
         {{"type", "object"},
          {"description",
           "Input values by name, as a visitor types them (numbers or strings). Drop-downs by "
           "display text or index from 0, CheckBox1... by 0 or 1, RadioGroup1... by index from "
           "0. Missing inputs keep their defaults."},
          {"additionalProperties",
           {{"oneOf", json::array({{{"type", "number"}}, {{"type", "string"}}, {{"type", "boolean"}}})}}}}}}}};
  // OutputValue requires value, text and units, but value may be null.
  const json outputValue = {{"type", "object"},
                            {"required", json::array({"value", "text", "units"})},
                            {"properties",
                             {{"value", nullableNumber},
                              {"text", {{"type", "string"}}},
                              {"units", {{"type", "string"}}}}}};
  // runId is left out of required, so an answer may come without it; error is required but
  // nullable.
  const json solveAnswer = {
      {"type", "object"},
      {"required", json::array({"outputs", "plots", "messages", "error"})},
      {"properties",
       {{"outputs",
         {{"type", "object"},
          {"additionalProperties", {{"$ref", "#/components/schemas/OutputValue"}}}}},
        {"plots", {{"type", "object"}, {"additionalProperties", {{"type", "string"}}}}},
        {"messages", {{"type", "array"}, {"items", {{"type", "string"}}}}},
        {"error", {{"type", "string"}, {"nullable", true}}},
        {"runId",
         {{"type", "string"},
          {"description",
           "the solve's line in the audit trail (only while the server keeps one)"}}}}}};
  // InputErrors is the shape problemsDocument writes for a 422: an array of input name and message
  // pairs.
  const json inputErrors = {
      {"type", "object"},
      {"required", json::array({"errors"})},
      {"properties",
       {{"errors",
         {{"type", "array"},
          {"items",
           {{"type", "object"},
            {"required", json::array({"input", "message"})},
            {"properties", {{"input", {{"type", "string"}}}, {"message", {{"type", "string"}}}}}}}}}}}};
  // Wraps a component name into an application/json content entry whose schema is a $ref; "Model"
  // gives {"application/json": {"schema": {"$ref": "#/components/schemas/Model"}}}.
  auto jsonContent = [](const std::string& schema) {
    return json{{"application/json", {{"schema", {{"$ref", "#/components/schemas/" + schema}}}}}};
  };
  // The 400 text states the depth limit as 32, the value of kMaxJsonDepth, and the two are kept in
  // step by hand. The plot path's 404 covers both ids never issued and ids the plot store has
  // already dropped.
  const json doc = {
      {"openapi", "3.0.3"},
      {"info",
       {{"title", "ORV Web Server calculation"},
        {"version", "1.0.0"},
        {"description",
         "The published calculation as data: the same checks, messages and solver cycle as "
         "the page."}}},
      {"paths",
       {{"/api/v1/model",
         {{"get",
           {{"operationId", "getModel"},
            {"summary", "What the calculation takes and gives"},
            {"responses",
             {{"200", {{"description", "The model"}, {"content", jsonContent("Model")}}},
              {"500", {{"description", "The calculation cannot be built"}, {"content", jsonContent("Problem")}}}}}}}}},
        {"/api/v1/solve",
         {{"post",
           {{"operationId", "solve"},
            {"summary", "Checks the inputs and runs the solver"},
            {"requestBody", {{"required", true}, {"content", jsonContent("SolveRequest")}}},
            {"responses",
             {{"200",
               {{"description", "The solver ran; error is set when it reported one"},
                {"content", jsonContent("SolveAnswer")}}},
              {"400", {{"description", "Not a solve request (not JSON, no \"inputs\" object, nested deeper than 32)"}, {"content", jsonContent("Problem")}}},
              {"415", {{"description", "The body is not sent as application/json"}, {"content", jsonContent("Problem")}}},
              {"422", {{"description", "Inputs refused"}, {"content", jsonContent("InputErrors")}}}}}}}}},
        {"/api/v1/plots/{id}.png",
         {{"get",
           {{"operationId", "getPlot"},
            {"summary", "A plot picture of an earlier answer"},
            {"parameters",
             json::array({{{"name", "id"}, {"in", "path"}, {"required", true}, {"schema", {{"type", "string"}}}}})},
            {"responses",
             {{"200",
               {{"description", "The picture"},
                {"content", {{"image/png", {{"schema", {{"type", "string"}, {"format", "binary"}}}}}}}}},
              {"404", {{"description", "Unknown or expired"}, {"content", jsonContent("Problem")}}}}}}}}},
        {"/api/v1/openapi.json",
         {{"get",
           {{"operationId", "getOpenApi"},
            {"summary", "This document"},
            {"responses", {{"200", {{"description", "The OpenAPI document"}}}}}}}}}}},
      {"components",
       {{"schemas",
         {{"Problem", problem},
          {"Input", input},
          {"Output", output},
          {"Plot", plot},
          {"Model", model},
          {"SolveRequest", solveRequest},
          {"OutputValue", outputValue},
          {"SolveAnswer", solveAnswer},
          {"InputErrors", inputErrors}}}}}};
  // dump() with no arguments writes the whole document on one line without indentation.
  return doc.dump();
}

}  // namespace orv
