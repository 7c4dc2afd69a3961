// The plugin: every entry point comes from the kit's archive, linked whole.
