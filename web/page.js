// The page: the panel's selections and the settings beyond it, the run's
// controls, and what the worker sends of the run. Settings become the
// options of groupsim-cli, which the model's own parsers read in the
// worker; the address holds them too, under the options' names without
// their dashes, with `scenario` holding a scenario file's text, and the
// page's own `run` to start at once and `display` for the display speed.
'use strict';

const $ = (id) => document.getElementById(id);

// The settings beyond the panel that are text fields named as their options.
const TextOptions = ['world', 'vacancy', 'max-rounds', 'seed'];
// A scenario from the address or the text box is read as a file of this name.
const DefaultScenarioName = 'scenario.toml';

const worker = new Worker('worker.js');
let colours = [];
let selections = [];
let scenarioName = DefaultScenarioName;
let chart = null;
let shownRun = null;  // the options of the run on screen, for its link
let downloads = [];   // the object URLs of the run's files

function setRunState(state) {
  document.body.dataset.runState = state;
  const active = state === 'running' || state === 'paused';
  $('start').disabled = active;
  $('pause').disabled = !active;
  $('pause').textContent = state === 'paused' ? 'Resume' : 'Pause';
  $('step').disabled = state !== 'paused';
  $('stop').disabled = !active;
}

function showMessage(text) {
  $('message').textContent = text;
}

// The panel's radio groups, from the model's own table of selections.
function buildSelections(text) {
  selections = text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [name, caption, defaultIndex, ...items] = line.split('\t');
      return {name, caption, defaultIndex: Number(defaultIndex), items};
    });
  for (const selection of selections) {
    const group = document.createElement('fieldset');
    group.id = `group-${selection.name}`;
    const legend = document.createElement('legend');
    legend.textContent = selection.caption;
    group.append(legend);
    selection.items.forEach((item, index) => {
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = selection.name;
      radio.value = item;
      radio.checked = index === selection.defaultIndex;
      label.append(radio, ` ${item}`);
      group.append(label);
    });
    $('selections').append(group);
  }
}

function checkedItem(name) {
  const radio = document.querySelector(`input[name="${CSS.escape(name)}"]:checked`);
  return radio ? radio.value : '';
}

// The settings as groupsim-cli's options, and the scenario file they read.
function settingsRun() {
  const args = [];
  let scenario = null;
  if ($('scenario').value.trim() !== '') {
    scenario = {name: scenarioName, text: $('scenario').value};
    args.push('--scenario', scenario.name);
  }
  for (const selection of selections) {
    if (selection.name === 'condition' && scenario) continue;
    const typed = selection.name === 'threshold' ? $('threshold-value').value : '';
    args.push(`--${selection.name}`, typed !== '' ? typed : checkedItem(selection.name));
  }
  for (const name of TextOptions) {
    const value = name === 'seed' && $('seed').value === '' ? randomSeed() : $(name).value;
    if (value !== '') args.push(`--${name}`, value);
  }
  return {args, scenario};
}

function randomSeed() {
  return String(crypto.getRandomValues(new Uint32Array(1))[0]);
}

// The address's parameters that are the page's own: `run` starts the run at
// once, `display` chooses the display speed.
const PageParameters = ['run', 'display'];

// The address's settings as options, in its order.
function addressRun(search) {
  const args = [];
  let scenario = null;
  for (const [key, value] of new URLSearchParams(search)) {
    if (PageParameters.includes(key)) continue;
    if (key === 'scenario') {
      scenario = {name: DefaultScenarioName, text: value};
      args.push('--scenario', DefaultScenarioName);
    } else {
      args.push(`--${key}`, value);
    }
  }
  return {args, scenario};
}

// Shows options that the model accepted in the settings.
function showInSettings({args, scenario}) {
  for (let i = 0; i + 1 < args.length; i += 2) {
    const name = args[i].slice(2);
    const value = args[i + 1];
    const selection = selections.find((s) => s.name === name);
    if (selection && selection.items.includes(value)) {
      document.querySelector(`input[name="${CSS.escape(name)}"][value="${CSS.escape(value)}"]`).checked = true;
      if (name === 'threshold') $('threshold-value').value = '';
    } else if (name === 'threshold') {
      $('threshold-value').value = value;
    } else if (TextOptions.includes(name)) {
      $(name).value = value;
    }
    if (name !== 'seed' && !selection) $('beyond').open = true;
  }
  if (scenario) {
    scenarioName = scenario.name;
    $('scenario').value = scenario.text;
    $('beyond').open = true;
  }
}

// The address that repeats a run: its options, then `run`.
function runLink({args, scenario}) {
  const parts = [];
  for (let i = 0; i + 1 < args.length; i += 2) {
    const name = args[i].slice(2);
    const value = name === 'scenario' ? scenario.text : args[i + 1];
    parts.push(`${encodeURIComponent(name)}=${encodeURIComponent(value)}`);
  }
  parts.push(`display=${$('speed').value}`, 'run');
  return `${location.origin}${location.pathname}?${parts.join('&')}`;
}

function startRun(run) {
  showMessage('');
  shownRun = run;
  worker.postMessage({type: 'start', args: run.args, scenario: run.scenario, speed: $('speed').value});
}

function clearRun() {
  $('log').textContent = '';
  $('round').value = '0';
  $('position').value = '0';
  chart = null;
  for (const url of downloads) URL.revokeObjectURL(url);
  downloads = [];
  for (const link of document.querySelectorAll('#downloads a')) link.removeAttribute('href');
}

function drawChart(update) {
  if (update.chart.reset) {
    chart = new EvolutionChart(colours);
    chart.drawFrame();
  }
  if (!chart) return;
  for (const column of update.chart.columns) chart.drawRound(column, update.groupCount, update.population);
  if (!update.chart.reset && update.chart.columns.length === 0) return;
  const context = $('chart').getContext('2d');
  context.putImageData(new ImageData(chart.image.rgba(), chart.image.width, chart.image.height), 0, 0);
  for (const label of ChartLabels) {
    context.font = `bold ${pointsToPixels(label.points)}px "Times New Roman", "Liberation Serif", serif`;
    context.textBaseline = 'top';
    context.fillStyle = `#${label.rgb.toString(16).padStart(6, '0')}`;
    context.fillText(label.text, label.x, label.y);
  }
}

function showUpdate(update) {
  $('round').value = String(update.round);
  $('position').value = String(update.position);
  if (update.log) {
    const log = $('log');
    log.append(update.log);
    log.scrollTop = log.scrollHeight;
  }
  drawChart(update);
  if (update.map) $('map').getContext('2d').putImageData(new ImageData(update.map, 400, 400), 0, 0);
  // A run's end is shown once its files are offered.
  if (update.state === 'running' || update.state === 'paused') setRunState(update.state);
}

function offer(id, blob) {
  const url = URL.createObjectURL(blob);
  downloads.push(url);
  $(id).href = url;
}

function offerDownloads(finished) {
  offer('download-counts', new Blob([finished.counts], {type: 'text/csv'}));
  offer('download-metrics', new Blob([finished.metrics], {type: 'text/csv'}));
  offer('download-world', new Blob([finished.world], {type: 'text/csv'}));
  offer('download-command', new Blob([`${$('command').textContent}\n`], {type: 'text/plain'}));
  $('map').toBlob((blob) => offer('download-map', blob));
  $('chart').toBlob((blob) => offer('download-chart', blob));
  const scenarioLink = $('download-scenario');
  scenarioLink.hidden = !shownRun.scenario;
  if (shownRun.scenario) {
    scenarioLink.download = shownRun.scenario.name;
    offer('download-scenario', new Blob([shownRun.scenario.text], {type: 'text/plain'}));
  }
}

const fromWorker = {
  ready({colours: groupColours, selections: selectionText}) {
    colours = groupColours;
    buildSelections(selectionText);
    $('start').disabled = false;
    performance.mark('groupsim-ready');
    if (location.search === '') return;
    const run = addressRun(location.search);
    const params = new URLSearchParams(location.search);
    const speed = [...$('speed').options].find((option) => option.value === params.get('display'));
    if (speed) $('speed').value = speed.value;
    if (params.has('run')) {
      showInSettings(run);
      startRun(run);
    } else {
      shownRun = run;
      worker.postMessage({type: 'check', args: run.args, scenario: run.scenario});
    }
  },
  checked({message}) {
    showMessage(message);
    if (!message) showInSettings(shownRun);
  },
  refused({message}) {
    showMessage(message);
    shownRun = null;
  },
  started({command}) {
    clearRun();
    $('command').textContent = command;
    $('copy-link').disabled = false;
    const seed = shownRun.args[shownRun.args.lastIndexOf('--seed') + 1];
    $('status').textContent = `Seed ${seed}`;
    setRunState('running');
  },
  update(update) {
    showUpdate(update);
    if (update.state === 'running' && update.map) requestAnimationFrame(() => worker.postMessage({type: 'drawn'}));
  },
  finished(finished) {
    performance.mark('groupsim-finished');
    document.body.dataset.runMs = finished.workMs.toFixed(1);
    $('status').textContent += ` · ${finished.state}, in ${finished.workMs.toFixed(0)} ms of the worker's time`;
    offerDownloads(finished);
    setRunState(finished.state);
  },
};

worker.onmessage = (event) => fromWorker[event.data.type](event.data);

$('start').addEventListener('click', () => startRun(settingsRun()));
$('pause').addEventListener('click', () =>
  worker.postMessage({type: document.body.dataset.runState === 'paused' ? 'resume' : 'pause'}),
);
$('step').addEventListener('click', () => worker.postMessage({type: 'step'}));
$('stop').addEventListener('click', () => worker.postMessage({type: 'stop'}));
$('speed').addEventListener('change', () => worker.postMessage({type: 'speed', speed: $('speed').value}));
$('scenario-file').addEventListener('change', async () => {
  const file = $('scenario-file').files[0];
  if (!file) return;
  // The name is the file's, as groupsim-cli would be given it, if it can name a file here.
  scenarioName = /^[^/\\]+$/.test(file.name) && !file.name.startsWith('.') ? file.name : DefaultScenarioName;
  $('scenario').value = await file.text();
});
$('scenario').addEventListener('input', () => {
  if ($('scenario').value === '') scenarioName = DefaultScenarioName;
});
$('copy-link').addEventListener('click', async () => {
  const link = runLink(shownRun);
  $('link').value = link;
  $('link').hidden = false;
  try {
    await navigator.clipboard.writeText(link);
    $('status').textContent = 'Link copied';
  } catch {
    $('link').select();
  }
});
