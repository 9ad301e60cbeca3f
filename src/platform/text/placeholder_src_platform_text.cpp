// Placeholder so the library exists while its folder is being filled; remove once it has sources.
