# Unity batches that do not compile: file-local names (helpers, constants,
# fixtures) or using-directives of one source clash with a neighbour's.

# Sources compiled on their own, relative to the top folder (a missing path is
# ignored). Test sources need no entry: one whose helpers would clash keeps its
# code in a namespace named after the file (namespace xml_test { ... }), with the
# using-directives inside it. None now: a helper that sources share lives in a
# private header of their library.
set(FORMPEN_UNITY_EXCLUDE)

# Targets that cannot batch at all (none now).
set(FORMPEN_UNITY_OFF_TARGETS)
