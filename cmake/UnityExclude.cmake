# Unity batches that do not compile: file-local names (helpers, constants,
# fixtures) or using-directives of one source clash with a neighbour's.

# Sources compiled on their own, relative to the top folder (a missing path is
# ignored). Test sources need no entry: one whose helpers would clash keeps its
# code in a namespace named after the file (namespace xml_test { ... }), with the
# using-directives inside it.
set(FORMPEN_UNITY_EXCLUDE
  app/commands/document/src/merge_data_commands.cpp
  app/commands/document/src/property_commands.cpp
  app/commands/document/src/text_format_commands.cpp
  app/document/src/legacy_archive.cpp
  app/document/src/open_document.cpp
  app/document/src/pw_helpers.cpp
  app/document/src/pw_settings.cpp
  app/formulas/formula/src/formula_tokenizer.cpp
  app/formulas/formula/src/formula_tree.cpp
  app/formulas/formula/src/formula_variables.cpp
  app/pageobjects/src/pw_inktool_object.cpp
  app/pageobjects/src/pw_rect_object.cpp
  app/pageobjects/src/pw_table_object.cpp
  app/pageobjects/src/pw_text_object.cpp
  app/pdfoutput/src/document_pdf_output.cpp
  app/pdfoutput/src/pw_pdf_creator.cpp
  app/seals/src/seal_drawing.cpp
  app/seals/src/seal_preview.cpp
  platform/pagectl/src/viewer_api.cpp
  app/shell/src/data_tray.cpp
  app/shell/src/penwick_app.cpp
)

# Targets that cannot batch at all (none now).
set(FORMPEN_UNITY_OFF_TARGETS)
