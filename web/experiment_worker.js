// A worker of the page's pool for experiments: reads the sweep's options
// as groupsim-cli sweep does, then makes the runs the page hands it, one at
// a time, and sends back their rows as the command writes them.
'use strict';

importScripts('groupsim-experiment.js');

const ExperimentFolder = '/experiment';

let engine = null;
const waiting = [];  // messages that came before the module was ready

function text(pointer) {
  return engine.UTF8ToString(pointer);
}

// Hands over the argument's UTF-8 with its length, so that a NUL in it stays part of the value.
function withBytes(value, call) {
  const bytes = new TextEncoder().encode(value);
  const pointer = engine._malloc(Math.max(bytes.length, 1));
  engine.HEAPU8.set(bytes, pointer);
  try {
    return call(pointer, bytes.length);
  } finally {
    engine._free(pointer);
  }
}

// The files the arguments name (a scenario, a plan), put where they are read.
function prepare({args, files}) {
  for (const file of files ?? []) engine.FS.writeFile(file.name, file.text);
  engine._groupsim_sweep_clear_arguments();
  for (const argument of args) withBytes(argument, (pointer, length) => engine._groupsim_sweep_add_argument(pointer, length));
  if (!engine._groupsim_sweep_prepare()) return {type: 'refused', message: text(engine._groupsim_sweep_message())};
  return {
    type: 'prepared',
    size: engine._groupsim_sweep_size(),
    command: text(engine._groupsim_sweep_command()),
    inputs: text(engine._groupsim_sweep_inputs())
      .split('\n')
      .filter((line) => line !== '')
      .map((line) => {
        const [column, values] = line.split('\t');
        return {column, values};
      }),
    headers: [0, 1, 2].map((file) => text(engine._groupsim_sweep_header(file))),
  };
}

const handlers = {
  prepare(message) {
    postMessage(prepare(message));
  },
  run({number, rounds, roundMetrics}) {
    const start = performance.now();
    if (!engine._groupsim_sweep_run(number, rounds ? 1 : 0, roundMetrics ? 1 : 0)) {
      postMessage({type: 'failed', number, message: text(engine._groupsim_sweep_message())});
      return;
    }
    postMessage({
      type: 'ran',
      number,
      ms: performance.now() - start,
      rows: [0, 1, 2].map((file) => text(engine._groupsim_sweep_rows(file))),
    });
  },
  analyze({csv, seed}) {
    const done = withBytes(csv, (pointer, length) => engine._groupsim_sweep_analyze(pointer, length, seed));
    postMessage(
      done
        ? {type: 'analysis', csv: text(engine._groupsim_sweep_analysis())}
        : {type: 'analysis', message: text(engine._groupsim_sweep_message())},
    );
  },
};

function handle(data) {
  const handler = handlers[data.type];
  if (handler) handler(data);
}

onmessage = (event) => {
  if (engine) handle(event.data);
  else waiting.push(event.data);
};

createExperimentModule().then((module) => {
  engine = module;
  engine.FS.mkdir(ExperimentFolder);
  engine.FS.chdir(ExperimentFolder);
  postMessage({type: 'ready'});
  for (const data of waiting.splice(0)) handle(data);
});
