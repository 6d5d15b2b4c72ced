# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD_TEST    ?= build/test
BUILD_RELEASE ?= build/release
BUILD_FUZZ    ?= build/fuzz
BUILD_TSAN    ?= build/tsan
# The tests that run again under ThreadSanitizer: the engine, the frame, the captures, exchanges
# and the window's parts that run answers and the bridge.
TSAN_TARGETS  := tst_hxuconnection tst_hxufrasertavo tst_hxufraserver tst_hxufraserial tst_hxusendtools \
                 tst_hxufraduplex tst_hxuexchangerunner tst_hxupnlanswers tst_hxupnlbridge
# Seconds each fuzz target runs under `make fuzz`.
FUZZ_TIME     ?= 60
JOBS          ?= $(shell nproc)

.PHONY: run test bootstrap build-test build-tsan build-release build-fuzz fuzz bench package check-package clean

bootstrap:
	@scripts/bootstrap

build-test: bootstrap
	@test -f $(BUILD_TEST)/build.ninja || cmake -S . -B $(BUILD_TEST) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Debug -DSERTAVO_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)

# ThreadSanitizer excludes the other sanitizers: its own tree, building only what it runs.
build-tsan: bootstrap
	@test -f $(BUILD_TSAN)/build.ninja || cmake -S . -B $(BUILD_TSAN) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Debug -DSERTAVO_TSAN=ON -DBUILD_TESTING=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TARGETS)

test: build-test build-tsan
	cd $(BUILD_TEST) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	cd $(BUILD_TSAN) && QT_QPA_PLATFORM=offscreen ctest -L tsan --output-on-failure -j $(JOBS)

build-release: bootstrap
	@test -f $(BUILD_RELEASE)/build.ninja || cmake -S . -B $(BUILD_RELEASE) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: build-release
	@if [ -x $(BUILD_RELEASE)/sertavo ]; then \
	    exec $(BUILD_RELEASE)/sertavo; \
	else \
	    echo "Everything is built; the program sertavo does not exist yet, so there is nothing to start."; \
	fi

# libFuzzer targets with ASan/UBSan, built by clang in a tree of their own.
build-fuzz: bootstrap
	@test -f $(BUILD_FUZZ)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DSERTAVO_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_all

# Runs every fuzz target for FUZZ_TIME seconds (FUZZ_TARGETS="logger profile" picks some).
fuzz: build-fuzz
	@fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_TIME) $(FUZZ_TARGETS)

# The Debian package, from the release build: build/release/sertavo_<version>_<arch>.deb.
package: build-release
	cd $(BUILD_RELEASE) && cpack -G DEB

# Builds the package, runs lintian on it, installs and removes it (needs root or sudo).
check-package: package
	scripts/check-package $(BUILD_RELEASE)

bench: build-release
	@for s in bench/*.sh; do [ -f "$$s" ] && bash "$$s" $(BUILD_RELEASE); done

clean:
	rm -rf build
