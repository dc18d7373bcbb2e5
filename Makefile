# The two entry points: `make test` and `make demo`. Each installs what is
# missing, configures and builds before doing its work; the demo installs and
# builds only what the module and the tool need, the tests everything.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Where `make install` puts bin/tallyforge and the module.
PREFIX ?= $(HOME)/.local
# Where `make demo` writes the example class's report.
DEMO_OUT ?= $(BUILD)/demo

.PHONY: all bootstrap bootstrap-test configure build test demo install bench clean

all: build

bootstrap:
	@tools/bootstrap.sh

bootstrap-test:
	@tools/bootstrap.sh --test

configure: bootstrap
	@cmake -S . -B $(BUILD) -DTF_PYTHON="$$(tools/find_python.sh)" >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: bootstrap-test build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Grades the example class in examples/ with the command-line program and
# writes its report to $(DEMO_OUT). The specifications name the reference
# solution relative to examples/, so the grading runs there; the zip
# submission is packed afresh from examples/archives/ first.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target _tallyforge tallyforge
	@py="$$(tools/find_python.sh)" && out="$(abspath $(DEMO_OUT))" && cd examples && \
	  rm -f submissions/grace_lab3.zip && rm -rf submissions/.tallyforge_extracted/grace_lab3 && \
	  (cd archives && zip -qr ../submissions/grace_lab3.zip grace_lab3) && \
	  "$(abspath $(BUILD))/tallyforge" grade submissions --tests tests --python "$$py" --out "$$out" && \
	  echo "Open $$out/report.html; each student's feedback is in $$out/feedback/."

# Installs bin/tallyforge and the _tallyforge module under $(PREFIX).
install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

# Builds the benchmark programs of bench/ (run them from build/).
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target runner_bench class_bench rhai_bench

clean:
	rm -rf $(BUILD)
