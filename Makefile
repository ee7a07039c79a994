# Thin wrapper over CMake: the commands of the README.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# More configure options, e.g. CONFIGURE_FLAGS=-DMOLDANIX_WERROR=ON
CONFIGURE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build python r example test install clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CONFIGURE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The program and the Python module (BUILD/python: PYTHONPATH=BUILD/python);
# later builds and `make test` keep the module and run its tests.
python:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLDANIX_PYTHON=ON $(CONFIGURE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The R package into BUILD/r-lib (R_LIBS=BUILD/r-lib), built from a copy of
# r/moldanix against the library staged in BUILD/r-stage.
r: build
	cmake --install $(BUILD) --prefix $(abspath $(BUILD))/r-stage >/dev/null
	rm -rf $(BUILD)/r-src && mkdir -p $(BUILD)/r-src $(BUILD)/r-lib
	cp -r r/moldanix $(BUILD)/r-src/
	MOLDANIX_PREFIX=$(abspath $(BUILD))/r-stage R CMD INSTALL --no-multiarch --library=$(BUILD)/r-lib $(BUILD)/r-src/moldanix

# Builds the program and runs the bundled example in its own folder.
example: build
	cd examples/random_groups && ../../$(BUILD)/moldanix example.ctl

# Builds and runs every test; an R package built before is built again
# first, so that its tests run against this library.
test: build
	@if [ -d $(BUILD)/r-lib/moldanix ]; then \
	  $(MAKE) --no-print-directory r > $(BUILD)/r-install.log 2>&1 || { cat $(BUILD)/r-install.log; exit 1; }; \
	fi
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The program to PREFIX/bin, the templates and the example to PREFIX/share/moldanix.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
