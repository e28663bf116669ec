# Everything a fresh Debian 12 machine needs goes through here: `make run` and `make test`
# install what is missing, configure, build, then start the program or run every test.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
CTEST_ARGS ?=

.PHONY: all setup configure build run test crashtest bench package install screenshots format clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DQUILLARY_BUILD_TESTS=ON -DQUILLARY_BUILD_BENCH=ON > /dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/quillary

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 $(CTEST_ARGS)

# Hundreds of kills at random instants of a run of storage and state (a few run in `make test`).
crashtest: build
	QUILLARY_CRASH_TRIALS=300 ./$(BUILD_DIR)/tests/state/state_tests --gtest_filter='CrashTest.*'

bench: build
	./$(BUILD_DIR)/bench/storage_bench
	./$(BUILD_DIR)/bench/state_bench --peak-memory 100000
	./$(BUILD_DIR)/bench/state_bench
	./$(BUILD_DIR)/bench/startup_bench
	./$(BUILD_DIR)/bench/entries_bench
	./$(BUILD_DIR)/bench/content_bench
	./$(BUILD_DIR)/bench/editor_bench
	./$(BUILD_DIR)/bench/board_bench
	./$(BUILD_DIR)/bench/calendar_bench
	./$(BUILD_DIR)/bench/switcher_bench

# A Debian package of the program: build/quillary_<version>_<arch>.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Installs under PREFIX (and DESTDIR, when set, as every install does).
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Refreshes the software centre's screenshots (packaging/screenshots) from the test gallery.
screenshots: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ./tests/ui/ui_tests --gtest_filter='GalleryTest.*' > /dev/null
	for picture in entries editor-editing projects-board calendar; do \
		cp $(BUILD_DIR)/gallery/$$picture.png packaging/screenshots/; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
